#include "core/tv/tvfinder.h"

#include "core/tv/tvsource.h"

#include <QTimer>

TvFinder::TvFinder(QObject *parent)
    : QObject(parent), m_autoLink(new QTimer(this)), m_quietTimer(new QTimer(this))
{
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(quietMs);
    connect(m_quietTimer, &QTimer::timeout, this, [this] { setQuiet(true); });
    qRegisterMetaType<TvListing>();
    qRegisterMetaType<TvListings>();
    m_autoLink->setSingleShot(true);
    m_autoLink->setInterval(autoLinkWindowMs);
}

void TvFinder::addSource(TvSource *source)
{
    m_sources.append(source);
    connect(source, &TvSource::listingsChanged, this, &TvFinder::onSourceChanged);
}

TvListings TvFinder::listings() const
{
    TvListings all;
    for (const TvSource *source : m_sources)
        all += source->listings();
    return all;
}

void TvFinder::setQuietInterval(int ms)
{
    m_quietTimer->setInterval(ms);
}

void TvFinder::setQuiet(bool quiet)
{
    if (m_quiet == quiet)
        return;
    m_quiet = quiet;
    emit quietChanged(quiet);
}

void TvFinder::start()
{
    m_quietTimer->start();
    QTimer::singleShot(announceMs, this, &TvFinder::announce);
    QTimer::singleShot(firstScanDelayMs, this, &TvFinder::startScan);
}

void TvFinder::scanNow()
{
    scanAll();
}

void TvFinder::startAutoLink(Tv::Kind kind, const QString &id)
{
    m_autoKind = kind;
    m_autoId = id;
    m_autoLink->start();
    scanAll();
}

bool TvFinder::isAutoLinking() const
{
    return m_autoLink->isActive();
}

void TvFinder::ask(const QHostAddress &address)
{
    for (TvSource *source : qAsConst(m_sources))
        source->ask(address);
}

void TvFinder::scanAll()
{
    // For a service TV any scan after the first ends the automatic-link
    // window: it must answer the first. A renderer answers an SSDP search
    // within its MX delay (seconds) and stays listed across scans, so its
    // window runs its full time.
    if (m_firstScanDone && m_autoKind == Tv::Kind::ServiceTv)
        m_autoLink->stop();
    m_firstScanDone = true;
    for (TvSource *source : qAsConst(m_sources))
        source->scan();
}

void TvFinder::onSourceChanged()
{
    const TvListings all = listings();
    if (!all.isEmpty()) {
        m_quietTimer->stop();
        setQuiet(false);
    } else if (!m_quiet && !m_quietTimer->isActive()) {
        m_quietTimer->start();
    }
    if (m_autoLink->isActive()) {
        for (const TvListing &listing : all) {
            if (listing.kind == m_autoKind && listing.hasId && listing.id == m_autoId) {
                m_autoLink->stop();
                emit autoLinkFound(listing);
                return;
            }
        }
    }
    emit listChanged(all);
}

void TvFinder::startScan()
{
    m_nothingYet = true;
    QTimer::singleShot(fastScanMs, this, &TvFinder::sendScan);
}

void TvFinder::sendScan()
{
    const TvListings period = listings();
    if (!period.isEmpty())
        m_nothingYet = false;
    // Until a TV has ever answered, the mirroring page is not told about empty periods.
    if (!(period.isEmpty() && m_nothingYet))
        emit updatePCSreenCaptureTVList(period);
    scanAll();
    QTimer::singleShot(m_nothingYet ? fastScanMs : slowScanMs, this, &TvFinder::sendScan);
}

void TvFinder::announce()
{
    // Once the chooser is seen open when an announcement falls due, they stop for good.
    if (m_chooserOpen)
        return;
    for (TvSource *source : qAsConst(m_sources))
        source->announce();
    QTimer::singleShot(announceMs, this, &TvFinder::announce);
}

#include "moc_tvfinder.cpp"
