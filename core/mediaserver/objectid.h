#pragma once

#include <QString>

// The ContentDirectory's object IDs: stable across starts and safe to take
// from anyone. An ID names the share (its row, 0 to 9) and a path relative to
// the share's folder in base64url, never an absolute path:
//
//   "0"                 the root, one container per ticked share
//   "p<share>"          the share's folder
//   "p<share>_<b64>"    a folder, file or disc image in it, or a path inside an image
//   "t<share>_<b64>"    the "Titles" container of the disc image <b64>
//   "b<share>_<b64>"    a Blu-ray stream listed under "Titles" (<b64> inside the image)
//   "v<share>_<b64>_<n>" title set n of the DVD image <b64>
//
// decode() checks the form only: a relative path without empty, "." or ".."
// segments, NUL or backslash-free UTF-8. Whether the share is ticked and the
// path lies inside it is the ContentTree's check on every request.
struct ObjectId
{
    enum Kind
    {
        Invalid,
        Root,
        Path,
        Titles,
        BdTitle,
        DvdTitle
    };

    static constexpr int maxLength = 4096;

    Kind kind = Invalid;
    int share = -1;
    QString path;  // relative to the share's folder; "" for the share itself
    int title = 0; // DvdTitle: the set number

    bool isValid() const { return kind != Invalid; }

    static ObjectId root();
    static ObjectId forPath(int share, const QString &path);
    static ObjectId titles(int share, const QString &imagePath);
    static ObjectId bdTitle(int share, const QString &innerPath);
    static ObjectId dvdTitle(int share, const QString &imagePath, int set);

    QString toString() const;
    static ObjectId decode(const QString &text);
    // A relative path as IDs may carry one.
    static bool isSafeRelativePath(const QString &path);
};
