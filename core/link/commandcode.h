#pragma once

// The message classes and codes of the command channel, shared by the PC's
// command server and the simulated TV. Values are the numbers on the wire.
namespace CommandCode {

enum Type : int
{
    TypeCommand = 1, // a PC command, or the TV's reply to one
    TypeData = 2,
    TypeNotice = 3
};

enum Code : int
{
    // PC to TV, type TypeCommand
    InstallApp = 101,      // data: a file URL or an http URL of an app package
    PlayMedia = 102,       // data: a file URL
    RemoteKey = 103,       // data: the key code in decimal
    Screenshot = 104,      // data: "req" once, "auto" to repeat
    InstallStoreApp = 105, // data: the store's app id
    Maintenance = 107,     // data: a maintenance command text
    ListFiles = 108,       // data: a TV folder
    DeleteFile = 111,      // data: a TV file path
    ListApps = 112,        // data: "req"
    Uninstall = 115,       // data: a package name

    // TV to PC, type TypeCommand
    InstallResult = 101, // data: the installed item; "result": "ok" on success
    FileList = 109,      // data: array of files
    AppList = 113,       // data: array of apps

    // TV to PC, type TypeData
    CannotReceive = 201,
    ScreenshotImage = 202, // data: the picture as Base64 text

    // TV to PC, type TypeNotice: accepted, nothing to do
    Notice1 = 301,
    Notice2 = 302
};

} // namespace CommandCode
