#pragma once

// An Ed25519 key pair made at run time with the openssl command-line tool, an
// implementation independent of the program's own check, to sign test
// updaters. Nothing of it is ever stored in the repository.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

struct SigningKey
{
    QString pemPath;
    QByteArray publicKey; // raw 32 bytes

    // Makes a new key pair in folder. False when openssl fails.
    bool make(const QString &folder, const QString &name = QStringLiteral("key"))
    {
        pemPath = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
        if (!run({"genpkey", "-algorithm", "ed25519", "-out", pemPath}))
            return false;
        QProcess p;
        p.start(QStringLiteral("openssl"), {"pkey", "-in", pemPath, "-pubout", "-outform", "DER"});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return false;
        // The DER form of an Ed25519 public key ends with the 32 raw bytes.
        publicKey = p.readAllStandardOutput().right(32);
        return publicKey.size() == 32;
    }

    // Writes the raw 64-byte signature of file to signaturePath, as a release
    // is signed: Ed25519 over the file's SHA-512 digest.
    bool sign(const QString &file, const QString &signaturePath) const
    {
        const QString digest = signaturePath + QStringLiteral(".sha512");
        const bool ok = run({"dgst", "-sha512", "-binary", "-out", digest, file}) &&
                        run({"pkeyutl", "-sign", "-rawin", "-inkey", pemPath, "-in", digest, "-out",
                             signaturePath});
        QFile::remove(digest);
        return ok;
    }

    static bool run(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
};
