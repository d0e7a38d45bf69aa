#pragma once

#include "core/upnp/rendererinfo.h"

#include <QString>
#include <QVector>

// The oddities of particular renderers, as data: a row matches a renderer by
// a text contained (letter case ignored) in one of its fields, and says what
// to do differently when pushing to it. A new TV's oddity is one more row.
class RendererQuirks
{
public:
    enum Field
    {
        FriendlyName,
        Manufacturer,
        ModelName,
        UserAgent
    };
    enum Flag
    {
        NoMetadata = 0x1,           // an empty CurrentURIMetaData: the renderer refuses DIDL-Lite
        AsciiTitles = 0x2,          // titles without characters beyond ASCII
        NoProfileForContainer = 0x4 // no DLNA.ORG_PN for the containers named in the row
    };
    struct Row
    {
        Field field;
        QString contains;
        int flags;
        QString containers; // for NoProfileForContainer: MIME types separated by ","
        QString why;        // for the log and the reader of this table
    };

    // The built-in table.
    RendererQuirks();
    explicit RendererQuirks(const QVector<Row> &rows) : m_rows(rows) {}

    // The flags of every row that matches.
    int flagsFor(const RendererInfo &renderer) const;
    // Whether the profile may be named for a file of this MIME type.
    bool profileAllowed(const RendererInfo &renderer, const QString &mime) const;
    // title as a renderer with AsciiTitles gets it: accents dropped where
    // the letter decomposes, other characters beyond ASCII as "_".
    static QString asciiTitle(const QString &title);

private:
    static QString fieldOf(const RendererInfo &renderer, Field field);
    QVector<Row> m_rows;
};
