#pragma once

#include "core/tv/tvlisting.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

class QTimer;
class TvSource;

// Finds TVs through every source at once and keeps their listings merged,
// in source order: what the chooser lists and the mirroring page offers.
//
// Once started it scans every 500 ms until a TV has answered, then every
// 5 s, and announces the PC every 10 s until the chooser is seen open when an
// announcement falls due. With automatic linking on, the TV remembered last
// is bound without asking if it answers within 6 s: a service TV must answer
// the first scan (before the next one).
class TvFinder : public QObject
{
    Q_OBJECT

public:
    static constexpr int firstScanDelayMs = 500;
    static constexpr int fastScanMs = 500;
    static constexpr int slowScanMs = 5000;
    static constexpr int announceMs = 10000;
    static constexpr int autoLinkWindowMs = 6000;
    static constexpr int quietMs = 15000;

    explicit TvFinder(QObject *parent = nullptr);

    // source stays the caller's and must outlive the finder.
    void addSource(TvSource *source);

    TvListings listings() const;

    // Starts the scan and announcement cycle.
    void start();
    // Every source scans now (the chooser opened).
    void scanNow();
    // Looks for the TV of kind and id during the automatic-link window and
    // scans at once.
    void startAutoLink(Tv::Kind kind, const QString &id);
    bool isAutoLinking() const;
    // The user named a TV's address: every source asks it, now and at each
    // scan after.
    void ask(const QHostAddress &address);
    // The chooser is on screen: an announcement that falls due then ends them.
    void setChooserOpen(bool open) { m_chooserOpen = open; }
    // No TV has answered for quietMs (tests shorten it), since the start or
    // since the last one went: the connect page says what to check.
    bool isQuiet() const { return m_quiet; }
    void setQuietInterval(int ms);

signals:
    // The merged list changed; not emitted for the answer that an automatic
    // link took.
    void listChanged(const TvListings &listings);
    // The TVs that answered during the scan period that just ended, for the
    // mirroring page; not emitted before any TV has ever answered.
    void updatePCSreenCaptureTVList(const TvListings &listings);
    // The remembered TV answered in the automatic-link window.
    void autoLinkFound(const TvListing &listing);
    void quietChanged(bool quiet);

private:
    void onSourceChanged();
    void scanAll();
    void startScan();
    void sendScan();
    void announce();
    void setQuiet(bool quiet);

    QList<TvSource *> m_sources;
    QTimer *m_autoLink;
    QTimer *m_quietTimer;
    bool m_quiet = false;
    Tv::Kind m_autoKind = Tv::Kind::ServiceTv;
    QString m_autoId;
    bool m_firstScanDone = false; // the first scan keeps the automatic-link window open
    bool m_nothingYet = false;    // no TV has answered since the cycle began
    bool m_chooserOpen = false;
};
