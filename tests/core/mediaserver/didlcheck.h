#pragma once

// Checks DIDL-Lite with xmllint against the schema gupnp-av ships
// (didl-lite-v2.xsd, its imports resolved to the local copies by a catalog).
//
// That schema types upnp:albumArtURI as a plain anyURI, so it refuses the
// dlna:profileID attribute that DLNA's guidelines ask for (and gupnp-av's own
// writer adds). The check therefore validates the document with those
// attributes taken out, and says how many carried "JPEG_TN".

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

struct DidlCheck
{
    static constexpr const char *schemaDir = "/usr/share/gupnp-av";

    // Empty when valid, else xmllint's complaint. *thumbnails: the number of
    // albumArtURI elements with dlna:profileID="JPEG_TN".
    static QString validate(const QString &didl, int *thumbnails = nullptr)
    {
        QTemporaryDir dir;
        QFile catalog(dir.filePath("catalog.xml"));
        catalog.open(QIODevice::WriteOnly);
        catalog.write("<?xml version=\"1.0\"?>\n<catalog "
                      "xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n");
        const QList<QPair<const char *, const char *>> map = {
            {"http://www.upnp.org/schemas/av/upnp.xsd", "upnp.xsd"},
            {"http://www.upnp.org/schemas/av/av.xsd", "av.xsd"},
            {"http://dublincore.org/schemas/xmls/simpledc20021212.xsd", "simpledc20021212.xsd"},
            {"http://www.w3.org/2001/03/xml.xsd", "xml.xsd"}};
        for (const auto &m : map)
            catalog.write(QString("<system systemId=\"%1\" uri=\"file://%2/%3\"/>\n")
                              .arg(m.first, schemaDir, m.second)
                              .toUtf8());
        catalog.write("</catalog>\n");
        catalog.close();

        QString doc = didl;
        static const QRegularExpression profile(" dlna:profileID=\"JPEG_TN\"");
        if (thumbnails)
            *thumbnails = doc.count(profile);
        doc.remove(profile);
        QFile file(dir.filePath("didl.xml"));
        file.open(QIODevice::WriteOnly);
        file.write(doc.toUtf8());
        file.close();

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XML_CATALOG_FILES", catalog.fileName());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("xmllint", {"--nonet", "--noout", "--schema",
                            QString(schemaDir) + "/didl-lite-v2.xsd", file.fileName()});
        if (!p.waitForFinished(30000))
            return "xmllint did not finish";
        const QString out = QString::fromUtf8(p.readAll());
        return p.exitCode() == 0 ? QString() : out.right(2000);
    }
};
