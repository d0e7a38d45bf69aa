#pragma once

// Checks DIDL-Lite with xmllint against the schema gupnp-av ships
// (didl-lite-v2.xsd, its imports resolved to the local copies by a catalog).
//
// That schema types upnp:albumArtURI as a plain anyURI, so it refuses the
// dlna:profileID attribute that DLNA's guidelines ask for (and gupnp-av's own
// writer adds). The check therefore reads the document as it is first
// (namespaces included: a dlna prefix the root does not declare fails),
// counts with XPath by namespace URI the albumArtURI elements and their
// DLNA profileID="JPEG_TN" attributes, which must match, and validates the
// document with exactly those attributes taken out.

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

        QFile original(dir.filePath("original.xml"));
        original.open(QIODevice::WriteOnly);
        original.write(didl.toUtf8());
        original.close();
        QString why;
        const QString art = "//*[local-name()='albumArtURI' and "
                            "namespace-uri()='urn:schemas-upnp-org:metadata-1-0/upnp/']";
        const int arts = xpathCount(original.fileName(), "count(" + art + ")", &why);
        const int profiles =
            xpathCount(original.fileName(),
                       "count(" + art +
                           "/@*[local-name()='profileID' and "
                           "namespace-uri()='urn:schemas-dlna-org:metadata-1-0/' and .='JPEG_TN'])",
                       &why);
        if (arts < 0 || profiles < 0)
            return why;
        if (profiles != arts)
            return QString("%1 albumArtURI, %2 with dlna:profileID=\"JPEG_TN\"")
                .arg(arts)
                .arg(profiles);
        if (thumbnails)
            *thumbnails = profiles;

        QString doc = didl;
        static const QRegularExpression profile(" dlna:profileID=\"JPEG_TN\"");
        if (doc.count(profile) != profiles)
            return "dlna:profileID written otherwise than as the DLNA namespace's";
        doc.remove(profile);
        QFile file(dir.filePath("didl.xml"));
        file.open(QIODevice::WriteOnly);
        file.write(doc.toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XML_CATALOG_FILES", catalog.fileName());
        QString out;
        const int code = xmllint({"--nonet", "--noout", "--schema",
                                  QString(schemaDir) + "/didl-lite-v2.xsd", file.fileName()},
                                 env, &out);
        return code == 0 ? QString() : out.right(2000);
    }

private:
    static int xmllint(const QStringList &args, const QProcessEnvironment &env, QString *out)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("xmllint", args);
        if (!p.waitForFinished(30000)) {
            *out = "xmllint did not finish";
            return -1;
        }
        *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The number an XPath count() gives on the document as it is; -1 when
    // xmllint refuses the document (a namespace error too).
    static int xpathCount(const QString &file, const QString &expression, QString *why)
    {
        QString out;
        const int code = xmllint({"--nonet", "--xpath", expression, file},
                                 QProcessEnvironment::systemEnvironment(), &out);
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (code != 0 || !ok) {
            *why = "xmllint --xpath: " + out.right(2000);
            return -1;
        }
        return n;
    }
};
