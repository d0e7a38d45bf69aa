/*
 * Matches renderers against a table of rows and turns the matching rows into behaviour: flagsFor
 * ORs together the flags of every row whose text occurs, with letter case ignored, in the chosen
 * field of the renderer; profileAllowed looks only at matching NoProfileForContainer rows and
 * their MIME lists; asciiTitle rewrites a title for renderers that get AsciiTitles. A row with an
 * empty text never matches.
 */
#include "core/upnp/rendererquirks.h"

RendererQuirks::RendererQuirks()
    : m_rows({
          // The Xbox 360's media player shows titles beyond ASCII as empty boxes.
          {ModelName, QStringLiteral("Xbox 360"), AsciiTitles, QString(),
           QStringLiteral("titles beyond ASCII show as boxes")},
          // Early Philips TVs refuse a Matroska or transport stream that names
          // a DLNA profile they do not list, and play it without one.
          {Manufacturer, QStringLiteral("Philips"), NoProfileForContainer,
           QStringLiteral("video/x-matroska,video/mp2t,video/vnd.dlna.mpeg-tts"),
           QStringLiteral("refuses unknown profiles on these containers")},
      })
{
}

// A Field value outside the four cases falls through to an empty string, which contains no
// non-empty row text, so such a row never matches.
QString RendererQuirks::fieldOf(const RendererInfo &renderer, Field field)
{
    switch (field) {
    case FriendlyName:
        return renderer.friendlyName;
    case Manufacturer:
        return renderer.manufacturer;
    case ModelName:
        return renderer.modelName;
    case UserAgent:
        return renderer.userAgent;
    }
    return QString();
}

int RendererQuirks::flagsFor(const RendererInfo &renderer) const
{
    int flags = 0;
    for (const Row &row : m_rows) {
        // Example: a manufacturer of "ACME Display" matches a row whose text is "acme", and that
        // row's flags are ORed in.
        if (!row.contains.isEmpty() &&
            fieldOf(renderer, row.field).contains(row.contains, Qt::CaseInsensitive))
            flags |= row.flags;
    }
    return flags;
}

bool RendererQuirks::profileAllowed(const RendererInfo &renderer, const QString &mime) const
{
    for (const Row &row : m_rows) {
        if (!(row.flags & NoProfileForContainer) || row.contains.isEmpty() ||
            !fieldOf(renderer, row.field).contains(row.contains, Qt::CaseInsensitive))
            continue;
        // The list is split on "," exactly and compared with case, so "video/mp2t" matches the
        // built-in row but "video/MP2T" or " video/mp2t" does not.
        if (row.containers.split(QLatin1Char(',')).contains(mime))
            return false;
    }
    return true;
}

QString RendererQuirks::asciiTitle(const QString &title)
{
    // NFKD splits "é" into "e" plus a combining accent, so the loop keeps "e", drops the
    // non-spacing mark and turns any other character, control characters included, into "_":
    // "Café\t" becomes "Cafe_".
    const QString decomposed = title.normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : decomposed) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
        else if (c.category() != QChar::Mark_NonSpacing)
            out += QLatin1Char('_');
    }
    return out;
}
