/*
 * Loads the Chinese translation compiled into the core resources and checks it entry by entry.
 * Each data row names a context, the English source text and the expected text, and the lookup
 * goes through QCoreApplication::translate with the translator that initTestCase installs once. A
 * second table checks that near misses, such as a missing blank or another context, come back as
 * the source unchanged. The last slot checks that installTranslation finds the same file by
 * itself. Lookups match the exact bytes of context and source, so every space, stop and
 * placeholder in these rows counts.
 */
#include "core/base/translation.h"

#include <QTranslator>
#include <QtTest>

// Every entry of the embedded Chinese translation, looked up in its context.
class TranslationTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // initCoreResources registers the resources that hold :/cn.qm; checking the file first
        // tells a missing resource apart from a file that will not load.
        initCoreResources();
        QVERIFY(QFile::exists(":/cn.qm"));
        QVERIFY(m_translator.load(":/cn.qm"));
        // The translator is a member, so it stays installed for every slot; a QTranslator removes
        // itself from the application when destroyed.
        QVERIFY(QCoreApplication::installTranslator(&m_translator));
    }

    // Rows are named "context: source" so a failing row shows which entry broke; long sources are
    // shortened in the name only, with a leading ellipsis, while the source column stays whole.
    void entries_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        // CapturePageWidget is its own context, so this entry is found only under that name;
        // "Settings" in QObject is a separate entry with the same translation.
        QTest::newRow("CapturePageWidget: setting") << "CapturePageWidget"
                                                    << "setting" << QString::fromUtf8("设置");
        // The leading blank belongs to the source key; the same text without it must miss, as the
        // second table checks.
        QTest::newRow("QObject:  already exists.overwrite?")
            << "QObject"
            << " already exists.overwrite?" << QString::fromUtf8("已经存在，是否覆盖？");
        // A single QObject context holds most entries, so a text found here would not be found
        // under a widget's class name.
        QTest::newRow("QObject: Add shared directory.")
            << "QObject"
            << "Add shared directory." << QString::fromUtf8("添加共享目录。");
        QTest::newRow("QObject: All data on the TV will be erased. Continue?")
            << "QObject"
            << "All data on the TV will be erased. Continue?"
            << QString::fromUtf8("电视上的所有数据都将被清除，是否继续？");
        QTest::newRow("QObject: All selected applications will be uninstalled!")
            << "QObject"
            << "All selected applications will be uninstalled!"
            << QString::fromUtf8("所有选择的应用将被卸载！");
        QTest::newRow("QObject: All selected files will be deleted!")
            << "QObject"
            << "All selected files will be deleted!"
            << QString::fromUtf8("所有选择的文件将被删除！");
        // The source ends with a stop and the translation has none; the test takes the stored text
        // as it is.
        QTest::newRow("QObject: An updated version was not detected.")
            << "QObject"
            << "An updated version was not detected." << QString::fromUtf8("没有发现新版本");
        QTest::newRow("QObject: Cannot delete the device root directory!")
            << "QObject"
            << "Cannot delete the device root directory!"
            << QString::fromUtf8("不能删除设备根目录！");
        QTest::newRow("QObject: Connect device")
            << "QObject"
            << "Connect device" << QString::fromUtf8("连接设备");
        QTest::newRow("QObject: Encoder fail!")
            << "QObject"
            << "Encoder fail!" << QString::fromUtf8("编码失败！");
        QTest::newRow("QObject: Export") << "QObject"
                                         << "Export" << QString::fromUtf8("导出");
        QTest::newRow("QObject: Failed to start the screen transmission!")
            << "QObject"
            << "Failed to start the screen transmission!" << QString::fromUtf8("启动投屏失败！");
        QTest::newRow("QObject: Found a new version, whether to upgrade?")
            << "QObject"
            << "Found a new version, whether to upgrade?"
            << QString::fromUtf8("发现新版本，是否更新？");
        // The source has no blank after "!", and the lookup needs it exactly that way.
        QTest::newRow("QObject: IP address is empty!Please select TV first!")
            << "QObject"
            << "IP address is empty!Please select TV first!"
            << QString::fromUtf8("IP地址为空，请先选择电视！");
        QTest::newRow("QObject: Installation failure")
            << "QObject"
            << "Installation failure" << QString::fromUtf8("安装失败");
        // The colon is part of the key; "Local" alone would not be found.
        QTest::newRow("QObject: Local:") << "QObject"
                                         << "Local:" << QString::fromUtf8("本机：");
        QTest::newRow("QObject: Network quality is poor")
            << "QObject"
            << "Network quality is poor" << QString::fromUtf8("网络质量差");
        // Export notes of the TV file page.
        QTest::newRow("QObject: depth cut") << "QObject"
                                            << "Folders deeper than %1 levels were not exported."
                                            << QString::fromUtf8("超过%1层的文件夹未导出。");
        // %1 appears in both source and translation, so a later arg() call can fill either form; a
        // translation that lost the placeholder would fail here.
        QTest::newRow("QObject: unlisted folders")
            << "QObject"
            << "Folders the TV could not list were not exported: %1"
            << QString::fromUtf8("电视无法列出的文件夹未导出：%1");
        // The number sits inside the translated sentence at %1, in a different place than in the
        // English.
        QTest::newRow("QObject: files cut")
            << "QObject"
            << "Only the first %1 files are exported." << QString::fromUtf8("只导出前%1个文件。");
        // The names follow the colon at %1 in both languages.
        QTest::newRow("QObject: refused names")
            << "QObject"
            << "These names cannot be saved on this computer and were not exported: %1"
            << QString::fromUtf8("以下名称无法保存在本机，未导出：%1");
        QTest::newRow("QObject: Redirect to") << "QObject"
                                              << "Redirect to" << QString::fromUtf8("重定向到");
        QTest::newRow("QObject: Select directory")
            << "QObject"
            << "Select directory" << QString::fromUtf8("选择目录");
        // The source holds typographic quotes, so it is built with fromUtf8 like the translation;
        // entries() turns it back into UTF-8 bytes for the lookup.
        QTest::newRow("QObject: Sent “%1” to %2.")
            << "QObject" << QString::fromUtf8("Sent “%1” to %2.")
            << QString::fromUtf8("已将“%1”发送到%2。");
        // installTranslationLoadsFromResources looks up this same text through QObject::tr.
        QTest::newRow("QObject: Smart TV Lumavane")
            << "QObject"
            << "Smart TV Lumavane" << QString::fromUtf8("智能电视Lumavane");
        QTest::newRow("QObject: Starting screen transmission now!")
            << "QObject"
            << "Starting screen transmission now!" << QString::fromUtf8("正在启动投屏！");
        // The translation adds a request to choose again; only the stored text is compared, not
        // its meaning.
        QTest::newRow("QObject: The TV that you choose is invalid!")
            << "QObject"
            << "The TV that you choose is invalid!"
            << QString::fromUtf8("你选择的电视失效，请重新选择！");
        QTest::newRow("QObject: The connection is preempted.")
            << "QObject"
            << "The connection is preempted." << QString::fromUtf8("连接被抢占。");
        // Several texts end with a stop; each row keeps its source exactly as stored in the file.
        QTest::newRow("QObject: The downloaded update is not signed correctly and was not run.")
            << "QObject"
            << "The downloaded update is not signed correctly and was not run."
            << QString::fromUtf8("下载的更新签名不正确，没有运行。");
        QTest::newRow("QObject: The network is terrible. Please change the network!")
            << "QObject"
            << "The network is terrible. Please change the network!"
            << QString::fromUtf8("网络情况糟糕，请更换网络！");
        // Row names may be as long as their source; the name only labels the row.
        QTest::newRow("QObject: The system has automatically chosen the right picture quality mode "
                      "according to the actual network status!")
            << "QObject"
            << "The system has automatically chosen the right picture quality mode according to "
               "the actual network status!"
            << QString::fromUtf8("系统已根据实际网络状态自动为您选择了合适的画质模式！");
        QTest::newRow("QObject: There is no TV available!")
            << "QObject"
            << "There is no TV available!" << QString::fromUtf8("没有可用的电视！");
        QTest::newRow("QObject: Transmission screen disconnected!")
            << "QObject"
            << "Transmission screen disconnected!" << QString::fromUtf8("投屏断开！");
        QTest::newRow("QObject: Transmission screen succeeded!")
            << "QObject"
            << "Transmission screen succeeded!" << QString::fromUtf8("投屏成功！");
        // The source has no blank after "directories."; changing that spacing makes it a different
        // key.
        QTest::newRow("QObject: Unable to add more shared directories.Try to cancel some shared "
                      "directories that are no longer in use!")
            << "QObject"
            << "Unable to add more shared directories.Try to cancel some shared directories that "
               "are no longer in use!"
            << QString::fromUtf8("不能添加更多分享的目录。请尝试取消一部分不再使用的分享目录！");
        // The trailing blank belongs to the source key, and the translation ends without one;
        // "Unable to save file" without the blank must miss.
        QTest::newRow("QObject: Unable to save file ")
            << "QObject"
            << "Unable to save file " << QString::fromUtf8("无法保存文件");
        QTest::newRow("QObject: You have installed the latest version")
            << "QObject"
            << "You have installed the latest version" << QString::fromUtf8("你已经安装了最新版本");
        // A run of short words; each is a separate entry even where two share a translation.
        QTest::newRow("QObject: All apps") << "QObject"
                                           << "All apps" << QString::fromUtf8("全部应用");
        QTest::newRow("QObject: Cancel") << "QObject"
                                         << "Cancel" << QString::fromUtf8("取消");
        QTest::newRow("QObject: Close") << "QObject"
                                        << "Close" << QString::fromUtf8("关闭");
        QTest::newRow("QObject: confirm") << "QObject"
                                          << "confirm" << QString::fromUtf8("确认");
        QTest::newRow("QObject: Connect") << "QObject"
                                          << "Connect" << QString::fromUtf8("连接");
        // The row name is a plain literal; QString reads a const char* as UTF-8, so the ellipsis
        // character survives as in the source column.
        QTest::newRow("QObject: Connecting…") << "QObject"
                                              << "Connecting…" << QString::fromUtf8("正在连接……");
        // The lowercase start is part of the key, so "Connection timed out." would miss.
        QTest::newRow("QObject: connection timed out.")
            << "QObject"
            << "connection timed out." << QString::fromUtf8("连接超时。");
        QTest::newRow("QObject: directories") << "QObject"
                                              << "directories" << QString::fromUtf8("目录");
        QTest::newRow("QObject: Disconnect") << "QObject"
                                             << "Disconnect" << QString::fromUtf8("断开连接");
        // Case matters: "Export" and "export" are two entries that share a translation.
        QTest::newRow("QObject: export") << "QObject"
                                         << "export" << QString::fromUtf8("导出");
        // The trailing colon is kept, as a full-width colon, in the translation.
        QTest::newRow("QObject: export failed:")
            << "QObject"
            << "export failed:" << QString::fromUtf8("导出失败：");
        // "failed" and "failed." are separate keys; the full stop on the next row changes the
        // entry.
        QTest::newRow("QObject: failed") << "QObject"
                                         << "failed" << QString::fromUtf8("失败");
        QTest::newRow("QObject: failed.") << "QObject"
                                          << "failed." << QString::fromUtf8("失败。");
        // "file" and "files" share one translation; the plural is its own key.
        QTest::newRow("QObject: file") << "QObject"
                                       << "file" << QString::fromUtf8("文件");
        QTest::newRow("QObject: files") << "QObject"
                                        << "files" << QString::fromUtf8("文件");
        QTest::newRow("QObject: info") << "QObject"
                                       << "info" << QString::fromUtf8("信息");
        QTest::newRow("QObject: installation is complete")
            << "QObject"
            << "installation is complete" << QString::fromUtf8("安装完成");
        // The spelling "Minimise" is the key; another spelling would miss.
        QTest::newRow("QObject: Minimise") << "QObject"
                                           << "Minimise" << QString::fromUtf8("最小化");
        QTest::newRow("QObject: modification date")
            << "QObject"
            << "modification date" << QString::fromUtf8("更改日期");
        QTest::newRow("QObject: name") << "QObject"
                                       << "name" << QString::fromUtf8("名字");
        QTest::newRow("QObject: select file") << "QObject"
                                              << "select file" << QString::fromUtf8("选择文件");
        QTest::newRow("QObject: Settings") << "QObject"
                                           << "Settings" << QString::fromUtf8("设置");
        QTest::newRow("QObject: size") << "QObject"
                                       << "size" << QString::fromUtf8("大小");
        // The source's lowercase start and stops are part of the key; the translation is compared
        // as stored.
        QTest::newRow("QObject: socket connection failed. please check your network or TD sink!")
            << "QObject"
            << "socket connection failed. please check your network or TD sink!"
            << QString::fromUtf8("socket连接失败，请检查你的网络或者OrvantaPC投屏应用是否启动！");
        QTest::newRow("QObject: type") << "QObject"
                                       << "type" << QString::fromUtf8("类型");
        QTest::newRow("QObject: update") << "QObject"
                                         << "update" << QString::fromUtf8("更新");
        QTest::newRow("QObject: version") << "QObject"
                                          << "version" << QString::fromUtf8("版本");
        // Two placeholders, %1 then %2, and the translation keeps both in that order; the source
        // carries typographic quotes, so both columns use fromUtf8.
        QTest::newRow("QObject: “%1” and %2 more files wait for a TV")
            << "QObject"
            << QString::fromUtf8("“%1” and %2 more files wait for a TV: connect one and they are "
                                 "sent at once.")
            << QString::fromUtf8("“%1”及另外 %2 个文件正在等待电视：连接电视后立即发送。");
        // The one-file form of the waiting message, with only %1.
        QTest::newRow("QObject: “%1” waits for a TV")
            << "QObject"
            << QString::fromUtf8("“%1” waits for a TV: connect one and it is sent at once.")
            << QString::fromUtf8("“%1”正在等待电视：连接电视后立即发送。");
        // RendererDiscovery is its own context; these texts would not be found under QObject.
        QTest::newRow("RendererDiscovery: Enter an IP address or the http:// address of the TV's "
                      "description.")
            << "RendererDiscovery"
            << "Enter an IP address or the http:// address of the TV's description."
            << QString::fromUtf8("请输入 IP 地址或电视描述文件的 http:// 地址。");
        // The translation puts %1 first, before the rest of the sentence.
        QTest::newRow("RendererDiscovery: No DLNA TV answered at %1.")
            << "RendererDiscovery"
            << "No DLNA TV answered at %1." << QString::fromUtf8("%1 处没有 DLNA 电视响应。");
        // UpnpError rows: each message about a TV's answer is looked up in that context.
        QTest::newRow("UpnpError: The TV cannot be reached.")
            << "UpnpError"
            << "The TV cannot be reached." << QString::fromUtf8("无法连接到电视。");
        QTest::newRow("UpnpError: The TV cannot do that right now.")
            << "UpnpError"
            << "The TV cannot do that right now." << QString::fromUtf8("电视当前无法执行此操作。");
        QTest::newRow("UpnpError: The TV cannot go to that point in the file.")
            << "UpnpError"
            << "The TV cannot go to that point in the file."
            << QString::fromUtf8("电视无法跳转到文件中的该位置。");
        QTest::newRow("UpnpError: The TV cannot play this kind of file.")
            << "UpnpError"
            << "The TV cannot play this kind of file."
            << QString::fromUtf8("电视无法播放此类文件。");
        QTest::newRow("UpnpError: The TV could not carry out the request.")
            << "UpnpError"
            << "The TV could not carry out the request."
            << QString::fromUtf8("电视无法执行该请求。");
        QTest::newRow("UpnpError: The TV could not read the file from this computer.")
            << "UpnpError"
            << "The TV could not read the file from this computer."
            << QString::fromUtf8("电视无法从本机读取该文件。");
        QTest::newRow("UpnpError: The TV did not accept the request.")
            << "UpnpError"
            << "The TV did not accept the request." << QString::fromUtf8("电视未接受该请求。");
        QTest::newRow("UpnpError: The TV did not answer in time.")
            << "UpnpError"
            << "The TV did not answer in time." << QString::fromUtf8("电视未及时响应。");
        QTest::newRow("UpnpError: The TV does not offer this function.")
            << "UpnpError"
            << "The TV does not offer this function." << QString::fromUtf8("电视不支持此功能。");
        QTest::newRow("UpnpError: The TV has nothing to play.")
            << "UpnpError"
            << "The TV has nothing to play." << QString::fromUtf8("电视没有可播放的内容。");
        QTest::newRow("UpnpError: The TV is busy with something else.")
            << "UpnpError"
            << "The TV is busy with something else." << QString::fromUtf8("电视正忙于其他任务。");
        QTest::newRow("UpnpError: The TV refused the request.")
            << "UpnpError"
            << "The TV refused the request." << QString::fromUtf8("电视拒绝了该请求。");
        // The last UpnpError entry; later rows return to QObject.
        QTest::newRow("UpnpError: The TV sent an answer that could not be read.")
            << "UpnpError"
            << "The TV sent an answer that could not be read."
            << QString::fromUtf8("电视的回应无法读取。");
        // What the TV interface and the pages say about what a TV can do.
        QTest::newRow("QObject: DLNA renderer")
            << "QObject"
            << "DLNA renderer" << QString::fromUtf8("DLNA渲染器");
        // Names the service kind of a TV, beside the "DLNA renderer" entry before it.
        QTest::newRow("QObject: Lumavane TV service")
            << "QObject"
            << "Lumavane TV service" << QString::fromUtf8("Lumavane电视服务");
        // Another message the pages show when no TV is connected.
        QTest::newRow("QObject: No TV is connected: choose one on the first tab.")
            << "QObject"
            << "No TV is connected: choose one on the first tab."
            << QString::fromUtf8("没有连接电视：请在第一个标签页选择一台电视。");
        // Rows with very long sources keep only their ending in the name, after an ellipsis, so
        // each name stays short and the endings tell them apart.
        QTest::newRow("QObject: …volume; use the remote control's volume keys.")
            << "QObject"
            << "The Lumavane TV service does not report its volume; use the remote control's "
               "volume keys."
            << QString::fromUtf8("Lumavane电视服务不报告音量，请使用遥控器的音量键。");
        // The source runs over two literals joined by the compiler; the key is the whole sentence.
        QTest::newRow("QObject: …annot be paused, stopped or sought from here.")
            << "QObject"
            << "The Lumavane TV service does not report playback, so it cannot be paused, stopped "
               "or sought from here."
            << QString::fromUtf8(
                   "Lumavane电视服务不报告播放状态，因此无法在这里暂停、停止或跳转。");
        // The translation is also built from one literal passed to fromUtf8 over two lines.
        QTest::newRow("QObject: …re; install app packages from the PC instead.")
            << "QObject"
            << "This TV's Lumavane service is too old for the online store; install app packages "
               "from the PC instead."
            << QString::fromUtf8(
                   "这台电视的Lumavane服务版本太旧，无法使用在线商店；请改为从电脑安装应用包。");
        // The following rows share one opening and differ only in what the TV cannot do, so each
        // name keeps the differing ending.
        QTest::newRow("QObject: …V service, so it cannot install app packages.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so it cannot install app packages."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此无法安装应用包。");
        QTest::newRow("QObject: …so it takes no remote control keys from here.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so it takes no remote control keys "
               "from here."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此无法从这里接收遥控按键。");
        QTest::newRow("QObject: …avane TV service, so it sends no screenshots.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so it sends no screenshots."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此无法发送截屏。");
        QTest::newRow("QObject: …e TV service, so its files cannot be browsed.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so its files cannot be browsed."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此无法浏览它的文件。");
        QTest::newRow("QObject: …ane TV service, so its apps cannot be listed.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so its apps cannot be listed."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此无法列出它的应用。");
        QTest::newRow("QObject: …TV service, so it has no one-key maintenance.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so it has no one-key maintenance."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此没有一键维护功能。");
        // The last of the rows that share that opening.
        QTest::newRow("QObject: …ce, so it cannot install apps from the store.")
            << "QObject"
            << "This TV does not run the Lumavane TV service, so it cannot install apps from the "
               "store."
            << QString::fromUtf8("这台电视没有运行Lumavane电视服务，因此无法从商店安装应用。");
        // A DLNA TV: what it cannot do, the chooser's address field, the remote
        // page's transport panel, and what binds and pushes came to.
        const struct
        {
            // Plain char pointers, so the table needs no QString until its rows are built;
            // contexts are ASCII and read with fromLatin1, sources and translations with fromUtf8.
            const char *context, *source, *shown;
        } dlna[] = {
            {"DlnaMirror", "“%1” plays the mirrored screen.", "“%1”正在播放投屏画面。"},
            {"DlnaMirror", "That DLNA TV is no longer on the network.",
             "该 DLNA 电视已不在网络上。"},
            {"QObject", "This TV does not let its volume be set over the network.",
             "此电视不支持通过网络调节音量。"},
            {"RendererDiscovery", "The list of TVs is full.", "电视列表已满。"},
            {"QObject", "Playing", "正在播放"},
            {"QObject", "Paused", "已暂停"},
            {"QObject", "Stopped", "已停止"},
            {"QObject", "Loading…", "正在加载…"},
            {"QObject", "Nothing to play", "没有可播放的内容"},
            {"QObject", "Position", "播放位置"},
            {"QObject", "Position in the file (← and → seek 10 seconds)",
             "文件中的播放位置（← 和 → 快退、快进 10 秒）"},
            {"QObject", "Previous", "上一个"},
            {"QObject", "Previous file in the folder (Page Up)", "文件夹中的上一个文件（Page Up）"},
            {"QObject", "Play", "播放"},
            {"QObject", "Play or pause (Space)", "播放或暂停（空格键）"},
            {"QObject", "Pause", "暂停"},
            {"QObject", "Stop", "停止"},
            {"QObject", "Stop (S)", "停止（S）"},
            {"QObject", "Next", "下一个"},
            {"QObject", "Next file in the folder (Page Down)", "文件夹中的下一个文件（Page Down）"},
            {"QObject", "Mute", "静音"},
            {"QObject", "Unmute", "取消静音"},
            {"QObject", "Mute or unmute (M)", "静音或取消静音（M）"},
            {"QObject", "Volume", "音量"},
            {"QObject", "Volume (↑ and ↓)", "音量（↑ 和 ↓）"},
            {"QObject",
             "Keys:\nSpace play/pause, S stop\n← → seek, M mute\nPage Up/Down previous/next\n↑ ↓ "
             "volume",
             "按键：\n空格 播放/暂停，S 停止\n← → 快退/快进，M 静音\nPage Up/Down 上一个/下一个\n↑ "
             "↓ "
             "音量"},
            {"QObject", "Push a video, song or picture from the media page.",
             "请在“推送媒体”页推送视频、音乐或图片。"},
            {"QObject", "TV's IP address, e.g. 192.168.1.20", "电视的 IP 地址，例如 192.168.1.20"},
            {"QObject",
             "For networks that block the search: the TV's IP address, or the http:// address of "
             "a DLNA TV's description.",
             "用于屏蔽搜索的网络：填写电视的 IP 地址，或 DLNA 电视描述文件的 http:// 地址。"},
            {"QObject",
             "“%1” is not an IPv4 address such as 192.168.1.20, nor the http:// address of a DLNA "
             "TV's description.",
             "“%1”不是 IPv4 地址（如 192.168.1.20），也不是 DLNA 电视描述文件的 http:// 地址。"},
            {"QObject", "Add", "添加"},
            {"QObject", "Looking for a DLNA TV at %1…", "正在查找 %1 处的 DLNA 电视…"},
            {"QObject", "“%1” is in the list.", "“%1”已在列表中。"},
            {"QObject", "“%1” could not be connected: %2", "无法连接“%1”：%2"},
            {"QObject", "“%1” plays on %2.", "“%1”正在 %2 上播放。"},
            {"QObject", "“%1” could not be played: %2", "无法播放“%1”：%2"},
        };
        // Each table entry becomes one row named by its context and the first 48 characters of its
        // source.
        for (const auto &e : dlna) {
            const QString source = QString::fromUtf8(e.source);
            // The qPrintable temporary lives until the end of this statement, so the name is still
            // valid while newRow takes it.
            QTest::newRow(qPrintable(QString::fromLatin1(e.context) + ": " + source.left(48)))
                << QString::fromLatin1(e.context) << source << QString::fromUtf8(e.shown);
        }
        // Texts about HTTP answers follow, as plain rows again.
        QTest::newRow("QObject: Not an http or https address.")
            << "QObject"
            << "Not an http or https address." << QString::fromUtf8("不是 http 或 https 地址。");
        QTest::newRow("QObject: The answer is malformed.")
            << "QObject"
            << "The answer is malformed." << QString::fromUtf8("回复格式错误。");
        // %1 stays, with "KiB" kept in the translation.
        QTest::newRow("QObject: The answer's head is larger than %1 KiB.")
            << "QObject"
            << "The answer's head is larger than %1 KiB."
            << QString::fromUtf8("回复头大于 %1 KiB。");
        QTest::newRow("QObject: …ection closed before the answer was complete.")
            << "QObject"
            << "The connection closed before the answer was complete."
            << QString::fromUtf8("回复尚未完整，连接已关闭。");
        // Two placeholders here, %1 and %2, kept in the same order in the translation.
        QTest::newRow("QObject: The store answered %1 %2.")
            << "QObject"
            << "The store answered %1 %2." << QString::fromUtf8("应用商店回复 %1 %2。");
        QTest::newRow("QObject: The store could not be reached: %1")
            << "QObject"
            << "The store could not be reached: %1" << QString::fromUtf8("无法连接应用商店：%1");
        // The translation renders "s" as a word while %1 stays as it is.
        QTest::newRow("QObject: …e store did not finish its reply within %1 s.")
            << "QObject"
            << "The store did not finish its reply within %1 s."
            << QString::fromUtf8("应用商店未能在 %1 秒内完成回复。");
        // %1 and the rule about compressed replies are both kept in one translated sentence.
        QTest::newRow("QObject: …(%1); only uncompressed replies are accepted.")
            << "QObject"
            << "The store's reply came compressed (%1); only uncompressed replies are accepted."
            << QString::fromUtf8("应用商店的回复经过压缩（%1）；只接受未压缩的回复。");
    }

    // The context goes in as Latin-1 and the source as UTF-8 bytes; a missing entry makes
    // translate return the English source, so the failure shows that text against the expected
    // one.
    void entries()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, shown);
        QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(),
                                             source.toUtf8().constData()),
                 shown);
    }

    // Each row is a near miss of a stored entry: a missing leading or trailing blank, an extra
    // trailing blank on a lowercase form, or a stored text under another context. Each must miss,
    // which shows the lookup is exact.
    void untranslatedTextsComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("unknown text") << "QObject"
                                      << "No such text here";
        QTest::newRow("leading blank missing") << "QObject"
                                               << "already exists.overwrite?";
        QTest::newRow("trailing blank missing") << "QObject"
                                                << "Unable to save file";
        QTest::newRow("extra trailing blank") << "QObject"
                                              << "connect ";
        QTest::newRow("right text, wrong context") << "SomeWidget"
                                                   << "Export";
    }

    // With no matching entry, translate hands back the source text, so the expected value is the
    // source itself.
    void untranslatedTextsComeBackUnchanged()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(),
                                             source.toUtf8().constData()),
                 source);
    }

    // installTranslation gets a fresh translator and must load it from the resources itself, then
    // both tr lookups use the QObject context.
    void installTranslationLoadsFromResources()
    {
        QTranslator translator;
        QVERIFY(installTranslation(&translator));
        QCOMPARE(QObject::tr("Smart TV Lumavane"), QString::fromUtf8("智能电视Lumavane"));
        QCOMPARE(QObject::tr(" already exists.overwrite?"),
                 QString::fromUtf8("已经存在，是否覆盖？"));
        // Removing it before the local translator goes out of scope leaves only m_translator for
        // later slots.
        QCoreApplication::removeTranslator(&translator);
    }

private:
    // Installed in initTestCase and kept for the test object's lifetime.
    QTranslator m_translator;
};

// No widgets are needed for lookups, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
