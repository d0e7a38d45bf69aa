<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AppGridListWidget</name>
    <message>
        <source>Select all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>卸载</translation>
    </message>
</context>
<context>
    <name>AppPageWidget</name>
    <message>
        <source>Search apps</source>
        <translation>搜索应用</translation>
    </message>
    <message>
        <source>No cloud content yet</source>
        <translation>暂无云端推送内容</translation>
    </message>
    <message>
        <source>Click</source>
        <translation>请点击</translation>
    </message>
    <message>
        <source>the button at the bottom right</source>
        <translation>右下角按钮</translation>
    </message>
    <message>
        <source>to choose a local file</source>
        <translation>选择本地文件</translation>
    </message>
    <message>
        <source>Choose local app</source>
        <translation>本地应用选择</translation>
    </message>
</context>
<context>
    <name>CapturePageWidget</name>
    <message>
        <source>setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Save pictures to</source>
        <translation>图片存储位置</translation>
    </message>
    <message>
        <source>Type a folder or choose one with the button</source>
        <translation>输入保存路径或点右边按钮选取</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>动态同步</translation>
    </message>
    <message>
        <source>Show TV screen</source>
        <translation>同步电视</translation>
    </message>
    <message>
        <source>Save screenshot</source>
        <translation>截屏</translation>
    </message>
</context>
<context>
    <name>ConnectPageWidget</name>
    <message>
        <source>Control your TV from your PC</source>
        <translation>体验电脑快捷控制电视</translation>
    </message>
    <message>
        <source>Keep the PC and the TV on the same network</source>
        <translation>请保持电脑与电视使用同一网络</translation>
    </message>
    <message>
        <source>and start the Lumavane service on the TV</source>
        <translation>并打开电视上的Lumavane服务</translation>
    </message>
    <message>
        <source>Connect device</source>
        <translation>连接设备</translation>
    </message>
</context>
<context>
    <name>DlnaMirror</name>
    <message>
        <source>“%1” did not start playing the mirrored screen, so mirroring stopped.</source>
        <translation>“%1”没有开始播放投屏画面，投屏已停止。</translation>
    </message>
    <message>
        <source>“%1” left the network, so mirroring stopped.</source>
        <translation>“%1”已离开网络，投屏已停止。</translation>
    </message>
    <message>
        <source>Screen of %1</source>
        <translation>%1 的屏幕</translation>
    </message>
    <message>
        <source>That DLNA TV is no longer on the network.</source>
        <translation>该 DLNA 电视已不在网络上。</translation>
    </message>
    <message>
        <source>Asking “%1” to play the mirrored screen…</source>
        <translation>正在请“%1”播放投屏画面…</translation>
    </message>
    <message>
        <source>“%1” did not take the mirrored screen: %2</source>
        <translation>“%1”没有接受投屏画面：%2</translation>
    </message>
    <message>
        <source>“%1” does not answer any more, so mirroring stopped.</source>
        <translation>“%1”不再响应，投屏已停止。</translation>
    </message>
    <message>
        <source>“%1” plays the mirrored screen.</source>
        <translation>“%1”正在播放投屏画面。</translation>
    </message>
    <message>
        <source>“%1” stopped playing the mirrored screen, so mirroring stopped.</source>
        <translation>“%1”已停止播放投屏画面，投屏已停止。</translation>
    </message>
    <message>
        <source>“%1” was disconnected, so mirroring to it stopped.</source>
        <translation>“%1”已断开连接，投屏已停止。</translation>
    </message>
</context>
<context>
    <name>HttpDownDialog</name>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Push apps</source>
        <translation>推送应用</translation>
    </message>
    <message>
        <source>Push media</source>
        <translation>推送媒体</translation>
    </message>
    <message>
        <source>TV apps</source>
        <translation>应用管理</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>电视截屏</translation>
    </message>
    <message>
        <source>TV files</source>
        <translation>电视文件</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>共享目录</translation>
    </message>
    <message>
        <source>Mirroring</source>
        <translation>PC投屏</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接设备</translation>
    </message>
</context>
<context>
    <name>MediaPageWidget</name>
    <message>
        <source>Search media</source>
        <translation>搜索媒体</translation>
    </message>
    <message>
        <source>No cloud content yet</source>
        <translation>暂无云端推送内容</translation>
    </message>
    <message>
        <source>Click</source>
        <translation>请点击</translation>
    </message>
    <message>
        <source>the button at the bottom right</source>
        <translation>右下角按钮</translation>
    </message>
    <message>
        <source>to choose a local file</source>
        <translation>选择本地文件</translation>
    </message>
    <message>
        <source>Choose local media</source>
        <translation>本地媒体选择</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> already exists.overwrite?</source>
        <translation>已经存在，是否覆盖？</translation>
    </message>
    <message>
        <source>%1 folders, %2 files</source>
        <translation>%1 个文件夹，%2 个文件</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Add shared directory.</source>
        <translation>添加共享目录。</translation>
    </message>
    <message>
        <source>All data on the TV will be erased. Continue?</source>
        <translation>电视上的所有数据都将被清除，是否继续？</translation>
    </message>
    <message>
        <source>All selected applications will be uninstalled!</source>
        <translation>所有选择的应用将被卸载！</translation>
    </message>
    <message>
        <source>All selected files will be deleted!</source>
        <translation>所有选择的文件将被删除！</translation>
    </message>
    <message>
        <source>An updated version was not detected.</source>
        <translation>没有发现新版本</translation>
    </message>
    <message>
        <source>Cannot delete the device root directory!</source>
        <translation>不能删除设备根目录！</translation>
    </message>
    <message>
        <source>Connect device</source>
        <translation>连接设备</translation>
    </message>
    <message>
        <source>DLNA renderer</source>
        <translation>DLNA渲染器</translation>
    </message>
    <message>
        <source>Encoder fail!</source>
        <translation>编码失败！</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Failed to start the screen transmission!</source>
        <translation>启动投屏失败！</translation>
    </message>
    <message>
        <source>Folders deeper than %1 levels were not exported.</source>
        <translation>超过%1层的文件夹未导出。</translation>
    </message>
    <message>
        <source>Folders the TV could not list were not exported: %1</source>
        <translation>电视无法列出的文件夹未导出：%1</translation>
    </message>
    <message>
        <source>Found a new version, whether to upgrade?</source>
        <translation>发现新版本，是否更新？</translation>
    </message>
    <message>
        <source>IP address is empty!Please select TV first!</source>
        <translation>IP地址为空，请先选择电视！</translation>
    </message>
    <message>
        <source>Installation failure</source>
        <translation>安装失败</translation>
    </message>
    <message>
        <source>Keys:
Space play/pause, S stop
← → seek, M mute
Page Up/Down previous/next
↑ ↓ volume</source>
        <translation>按键：
空格 播放/暂停，S 停止
← → 快退/快进，M 静音
Page Up/Down 上一个/下一个
↑ ↓ 音量</translation>
    </message>
    <message>
        <source>Listing the TV&apos;s folders...</source>
        <translation>正在列出电视上的文件夹…</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>正在加载…</translation>
    </message>
    <message>
        <source>Local:</source>
        <translation>本机：</translation>
    </message>
    <message>
        <source>Looking for a DLNA TV at %1…</source>
        <translation>正在查找 %1 处的 DLNA 电视…</translation>
    </message>
    <message>
        <source>Lumavane TV service</source>
        <translation>Lumavane电视服务</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Mute or unmute (M)</source>
        <translation>静音或取消静音（M）</translation>
    </message>
    <message>
        <source>Network quality is poor</source>
        <translation>网络质量差</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>Next file in the folder (Page Down)</source>
        <translation>文件夹中的下一个文件（Page Down）</translation>
    </message>
    <message>
        <source>Not an http or https address.</source>
        <translation>不是 http 或 https 地址。</translation>
    </message>
    <message>
        <source>Not enough free space for the update: %1 needed, %2 free.</source>
        <translation>磁盘空间不足，无法下载更新：需要 %1，可用 %2。</translation>
    </message>
    <message>
        <source>Not exported, for a redirect that was not followed:</source>
        <translation>以下文件因重定向未被跟随而未导出：</translation>
    </message>
    <message>
        <source>No TV is connected: choose one on the first tab.</source>
        <translation>没有连接电视：请在第一个标签页选择一台电视。</translation>
    </message>
    <message>
        <source>Nothing to play</source>
        <translation>没有可播放的内容</translation>
    </message>
    <message>
        <source>Only the first %1 files are exported.</source>
        <translation>只导出前%1个文件。</translation>
    </message>
    <message>
        <source>Only the first %1 folders are exported.</source>
        <translation>只导出前 %1 个文件夹。</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>播放或暂停（空格键）</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>正在播放</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>播放位置</translation>
    </message>
    <message>
        <source>Position in the file (← and → seek 10 seconds)</source>
        <translation>文件中的播放位置（← 和 → 快退、快进 10 秒）</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>Previous file in the folder (Page Up)</source>
        <translation>文件夹中的上一个文件（Page Up）</translation>
    </message>
    <message>
        <source>Push a video, song or picture from the media page.</source>
        <translation>请在“推送媒体”页推送视频、音乐或图片。</translation>
    </message>
    <message>
        <source>Redirect to</source>
        <translation>重定向到</translation>
    </message>
    <message>
        <source>Screen sharing ended on the desktop.</source>
        <translation>屏幕共享已在桌面上结束。</translation>
    </message>
    <message>
        <source>Screen sharing is unavailable: this Wayland desktop has no screen-cast portal (xdg-desktop-portal).</source>
        <translation>无法共享屏幕：此 Wayland 桌面没有屏幕录制门户（xdg-desktop-portal）。</translation>
    </message>
    <message>
        <source>Screen sharing was declined.</source>
        <translation>屏幕共享被拒绝。</translation>
    </message>
    <message>
        <source>Select directory</source>
        <translation>选择目录</translation>
    </message>
    <message>
        <source>Sent “%1” to %2.</source>
        <translation>已将“%1”发送到%2。</translation>
    </message>
    <message>
        <source>Smart TV Lumavane</source>
        <translation>智能电视Lumavane</translation>
    </message>
    <message>
        <source>Starting screen transmission now!</source>
        <translation>正在启动投屏！</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Stop (S)</source>
        <translation>停止（S）</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>The Lumavane TV service does not report its volume; use the remote control&apos;s volume keys.</source>
        <translation>Lumavane电视服务不报告音量，请使用遥控器的音量键。</translation>
    </message>
    <message>
        <source>The Lumavane TV service does not report playback, so it cannot be paused, stopped or sought from here.</source>
        <translation>Lumavane电视服务不报告播放状态，因此无法在这里暂停、停止或跳转。</translation>
    </message>
    <message>
        <source>The TV that you choose is invalid!</source>
        <translation>你选择的电视失效，请重新选择！</translation>
    </message>
    <message>
        <source>The answer is malformed.</source>
        <translation>回复格式错误。</translation>
    </message>
    <message>
        <source>The answer&apos;s head is larger than %1 KiB.</source>
        <translation>回复头大于 %1 KiB。</translation>
    </message>
    <message>
        <source>The connection closed before the answer was complete.</source>
        <translation>回复尚未完整，连接已关闭。</translation>
    </message>
    <message>
        <source>The connection is preempted.</source>
        <translation>连接被抢占。</translation>
    </message>
    <message>
        <source>The downloaded update is not signed correctly and was not run.</source>
        <translation>下载的更新签名不正确，没有运行。</translation>
    </message>
    <message>
        <source>The network is terrible. Please change the network!</source>
        <translation>网络情况糟糕，请更换网络！</translation>
    </message>
    <message>
        <source>The store answered %1 %2.</source>
        <translation>应用商店回复 %1 %2。</translation>
    </message>
    <message>
        <source>The store could not be reached: %1</source>
        <translation>无法连接应用商店：%1</translation>
    </message>
    <message>
        <source>The store did not finish its reply within %1 s.</source>
        <translation>应用商店未能在 %1 秒内完成回复。</translation>
    </message>
    <message>
        <source>The store&apos;s reply came compressed (%1); only uncompressed replies are accepted.</source>
        <translation>应用商店的回复经过压缩（%1）；只接受未压缩的回复。</translation>
    </message>
    <message>
        <source>The system has automatically chosen the right picture quality mode according to the actual network status!</source>
        <translation>系统已根据实际网络状态自动为您选择了合适的画质模式！</translation>
    </message>
    <message>
        <source>The update is larger than %1 and was not downloaded.</source>
        <translation>更新文件大于 %1，未下载。</translation>
    </message>
    <message>
        <source>There is no TV available!</source>
        <translation>没有可用的电视！</translation>
    </message>
    <message>
        <source>These names cannot be saved on this computer and were not exported: %1</source>
        <translation>以下名称无法保存在本机，未导出：%1</translation>
    </message>
    <message>
        <source>This TV does not let its volume be set over the network.</source>
        <translation>此电视不支持通过网络调节音量。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so it cannot install app packages.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此无法安装应用包。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so it cannot install apps from the store.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此无法从商店安装应用。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so it has no one-key maintenance.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此没有一键维护功能。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so it sends no screenshots.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此无法发送截屏。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so it takes no remote control keys from here.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此无法从这里接收遥控按键。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so its apps cannot be listed.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此无法列出它的应用。</translation>
    </message>
    <message>
        <source>This TV does not run the Lumavane TV service, so its files cannot be browsed.</source>
        <translation>这台电视没有运行Lumavane电视服务，因此无法浏览它的文件。</translation>
    </message>
    <message>
        <source>This TV&apos;s Lumavane service is too old for the online store; install app packages from the PC instead.</source>
        <translation>这台电视的Lumavane服务版本太旧，无法使用在线商店；请改为从电脑安装应用包。</translation>
    </message>
    <message>
        <source>Transmission screen disconnected!</source>
        <translation>投屏断开！</translation>
    </message>
    <message>
        <source>Transmission screen succeeded!</source>
        <translation>投屏成功！</translation>
    </message>
    <message>
        <source>Unable to add more shared directories.Try to cancel some shared directories that are no longer in use!</source>
        <translation>不能添加更多分享的目录。请尝试取消一部分不再使用的分享目录！</translation>
    </message>
    <message>
        <source>Unable to save file </source>
        <translation>无法保存文件</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>取消静音</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Volume (↑ and ↓)</source>
        <translation>音量（↑ 和 ↓）</translation>
    </message>
    <message>
        <source>You have installed the latest version</source>
        <translation>你已经安装了最新版本</translation>
    </message>
    <message>
        <source>All apps</source>
        <translation>全部应用</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>另有 %1 个</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>正在连接……</translation>
    </message>
    <message>
        <source>connection timed out.</source>
        <translation>连接超时。</translation>
    </message>
    <message>
        <source>directories</source>
        <translation>目录</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>export failed:</source>
        <translation>导出失败：</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>failed.</source>
        <translation>失败。</translation>
    </message>
    <message>
        <source>file</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>files</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>info</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>installation is complete</source>
        <translation>安装完成</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>modification date</source>
        <translation>更改日期</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名字</translation>
    </message>
    <message>
        <source>select file</source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>socket connection failed. please check your network or TD sink!</source>
        <translation>socket连接失败，请检查你的网络或者OrvantaPC投屏应用是否启动！</translation>
    </message>
    <message>
        <source>the TV redirected it more than %1 times</source>
        <translation>电视重定向超过 %1 次</translation>
    </message>
    <message>
        <source>the TV redirected it to %1, which is not a web address</source>
        <translation>电视将其重定向到 %1，这不是网络地址</translation>
    </message>
    <message>
        <source>type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>“%1” and %2 more files wait for a TV: connect one and they are sent at once.</source>
        <translation>“%1”及另外 %2 个文件正在等待电视：连接电视后立即发送。</translation>
    </message>
    <message>
        <source>“%1” could not be connected: %2</source>
        <translation>无法连接“%1”：%2</translation>
    </message>
    <message>
        <source>“%1” could not be played: %2</source>
        <translation>无法播放“%1”：%2</translation>
    </message>
    <message>
        <source>“%1” is in the list.</source>
        <translation>“%1”已在列表中。</translation>
    </message>
    <message>
        <source>“%1” plays on %2.</source>
        <translation>“%1”正在 %2 上播放。</translation>
    </message>
    <message>
        <source>“%1” waits for a TV: connect one and it is sent at once.</source>
        <translation>“%1”正在等待电视：连接电视后立即发送。</translation>
    </message>
    <message>
        <source>Mirroring failed %1 times in a row and was stopped.</source>
        <translation>投屏连续失败%1次，已停止。</translation>
    </message>
    <message>
        <source>Out of memory!</source>
        <translation>内存不足！</translation>
    </message>
    <message>
        <source>The picture size follows what the computer can encode: now %1 lines.</source>
        <translation>画面大小已按电脑的编码能力调整：现为%1行。</translation>
    </message>
    <message>
        <source>The stream could not be written!</source>
        <translation>无法写入投屏流！</translation>
    </message>
    <message>
        <source>The address %1 could not be found. Check the address and the network connection.</source>
        <translation>找不到地址%1。请检查地址和网络连接。</translation>
    </message>
    <message>
        <source>%1 refused the connection.</source>
        <translation>%1拒绝了连接。</translation>
    </message>
    <message>
        <source>%1 closed the connection before it answered.</source>
        <translation>%1在应答之前关闭了连接。</translation>
    </message>
    <message>
        <source>%1 did not answer in time.</source>
        <translation>%1没有及时应答。</translation>
    </message>
    <message>
        <source>No secure connection to %1 could be made.</source>
        <translation>无法与%1建立安全连接。</translation>
    </message>
    <message>
        <source>The network is not available.</source>
        <translation>网络不可用。</translation>
    </message>
    <message>
        <source>The network proxy did not let the request through.</source>
        <translation>网络代理没有放行这个请求。</translation>
    </message>
    <message>
        <source>%1 sent the request elsewhere too often or to an unsafe place.</source>
        <translation>%1转向的次数过多，或转向了不安全的地址。</translation>
    </message>
    <message>
        <source>The answer of %1 could not be understood.</source>
        <translation>无法理解%1的应答。</translation>
    </message>
    <message>
        <source>%1 answered with the HTTP error %2.</source>
        <translation>%1返回了HTTP错误%2。</translation>
    </message>
    <message>
        <source>The connection to %1 failed.</source>
        <translation>与%1的连接失败。</translation>
    </message>
    <message>
        <source>The store did not answer within %1 s.</source>
        <translation>应用商店在%1秒内没有应答。</translation>
    </message>
    <message>
        <source>The store&apos;s reply is larger than %1 MiB.</source>
        <translation>应用商店的应答超过%1 MiB。</translation>
    </message>
    <message>
        <source>The store&apos;s reply could not be read: %1</source>
        <translation>无法读取应用商店的应答：%1</translation>
    </message>
    <message>
        <source>The store refused the request (state %1).</source>
        <translation>应用商店拒绝了请求（状态%1）。</translation>
    </message>
    <message>
        <source>The store&apos;s reply holds no app list.</source>
        <translation>应用商店的应答中没有应用列表。</translation>
    </message>
    <message>
        <source>No update server is set up for this copy of Lumavane: updates come with its packages.</source>
        <translation>此Lumavane没有设置更新服务器：更新随软件包提供。</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>General</source>
        <translation>基本设置</translation>
    </message>
    <message>
        <source>TV maintenance</source>
        <translation>一键优化</translation>
    </message>
    <message>
        <source>Quit (&amp;Q)</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>No cloud content yet</source>
        <translation>暂无云端推送内容</translation>
    </message>
    <message>
        <source>No app store is set up</source>
        <translation>尚未设置应用商店</translation>
    </message>
    <message>
        <source>Enter the address of an app store under “Store address” in the settings (the gear at the top right).</source>
        <translation>请在设置（右上角齿轮）的“商店地址”中填写应用商店的地址。</translation>
    </message>
    <message>
        <source>Open settings</source>
        <translation>打开设置</translation>
    </message>
    <message>
        <source>The app store could not be reached</source>
        <translation>无法连接应用商店</translation>
    </message>
    <message>
        <source>More apps could not be loaded: %1</source>
        <translation>无法加载更多应用：%1</translation>
    </message>
    <message>
        <source>Apps (*.apk)</source>
        <translation>应用 (*.apk)</translation>
    </message>
    <message>
        <source>Connect automatically</source>
        <translation>自动连接</translation>
    </message>
    <message>
        <source>Start at log-on</source>
        <translation>开机启动</translation>
    </message>
    <message>
        <source>Minimise to the tray</source>
        <translation>最小化为图标</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>版本更新</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>Store address</source>
        <translation>商店地址</translation>
    </message>
    <message>
        <source>http://host:port</source>
        <translation>http://主机:端口</translation>
    </message>
    <message>
        <source>The web address of the app store the apps page shows.</source>
        <translation>推送应用页所显示的应用商店的网址。</translation>
    </message>
    <message>
        <source>LUMAVANE_STORE_URL is set and is used instead: %1</source>
        <translation>已设置LUMAVANE_STORE_URL，将使用它：%1</translation>
    </message>
    <message>
        <source>Not an http:// or https:// address with a host.</source>
        <translation>不是带主机名的http://或https://地址。</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Automatic follows the desktop: Chinese for a Chinese desktop, else English.</source>
        <translation>自动：跟随桌面，中文桌面显示中文，其他显示英文。</translation>
    </message>
    <message>
        <source>A new language applies when Lumavane starts again.</source>
        <translation>新的语言在Lumavane重新启动后生效。</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Search apps</source>
        <translation>搜索应用</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>智能诊断</translation>
    </message>
    <message>
        <source>Speed up</source>
        <translation>优化加速</translation>
    </message>
    <message>
        <source>Factory reset</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Remote assistance</source>
        <translation>打开远程协助</translation>
    </message>
    <message>
        <source>Boot picture</source>
        <translation>开机图片</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Start mirroring</source>
        <translation>开始投屏</translation>
    </message>
    <message>
        <source>Stop mirroring</source>
        <translation>停止投屏</translation>
    </message>
    <message>
        <source>Picture quality:</source>
        <translation>画质选择：</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高清</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>普通</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>流畅</translation>
    </message>
    <message>
        <source>Encoder:</source>
        <translation>编码类型：</translation>
    </message>
    <message>
        <source>Hardware</source>
        <translation>硬件编码</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>软件编码</translation>
    </message>
    <message>
        <source>Mirroring settings</source>
        <translation>传屏参数</translation>
    </message>
    <message>
        <source>Note: a TV needs the OrvantaPC mirroring app from its store.</source>
        <translation>提示：该功能需要从商店下载和安装OrvantaPC投屏应用</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>目录选择</translation>
    </message>
    <message>
        <source>Offer all</source>
        <translation>全部启用</translation>
    </message>
    <message>
        <source>Offer none</source>
        <translation>全部禁用</translation>
    </message>
    <message>
        <source>No shared folders yet</source>
        <translation>未指定共享目录</translation>
    </message>
    <message>
        <source>Click</source>
        <translation>请点击</translation>
    </message>
    <message>
        <source>the button at the bottom right</source>
        <translation>右下角按钮</translation>
    </message>
    <message>
        <source>to choose a local folder</source>
        <translation>选择本地目录</translation>
    </message>
    <message>
        <source>Search files</source>
        <translation>搜索文件</translation>
    </message>
    <message>
        <source>Find the TVs on this network and connect to one</source>
        <translation>查找此网络中的电视并连接其中一台</translation>
    </message>
    <message>
        <source>Install apps on the TV, from this computer or a store</source>
        <translation>从本机或应用商店为电视安装应用</translation>
    </message>
    <message>
        <source>Play a video, song or picture of this computer on the TV</source>
        <translation>在电视上播放本机的视频、音乐或图片</translation>
    </message>
    <message>
        <source>The apps on the TV</source>
        <translation>电视上安装的应用</translation>
    </message>
    <message>
        <source>Remote control and screenshots of the TV</source>
        <translation>遥控电视并截取电视画面</translation>
    </message>
    <message>
        <source>Browse, export and delete the TV&apos;s files</source>
        <translation>浏览、导出和删除电视上的文件</translation>
    </message>
    <message>
        <source>Folders of this computer that the TV may browse</source>
        <translation>电视可以浏览的本机文件夹</translation>
    </message>
    <message>
        <source>Show this computer&apos;s screen on the TV</source>
        <translation>在电视上显示本机的屏幕</translation>
    </message>
    <message>
        <source>Program log</source>
        <translation>程序日志</translation>
    </message>
    <message>
        <source>Show the program&apos;s log</source>
        <translation>显示程序日志</translation>
    </message>
    <message>
        <source>Choose a folder for the screenshots</source>
        <translation>选择截屏的存储文件夹</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>下一页</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Remove %1 from the list</source>
        <translation>从列表中移除%1</translation>
    </message>
    <message>
        <source>Up one folder</source>
        <translation>返回上一级文件夹</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>前进</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>Install %1 on the TV</source>
        <translation>在电视上安装%1</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>电源</translation>
    </message>
    <message>
        <source>U key</source>
        <translation>U键</translation>
    </message>
    <message>
        <source>Apps</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>TV/AV input</source>
        <translation>TV/AV信号源</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>上</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>下</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>右</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>主页</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>音量减</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>音量加</translation>
    </message>
    <message>
        <source>%1 (keyboard: %2)</source>
        <translation>%1（键盘：%2）</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Offer %1 to the TV</source>
        <translation>向电视提供%1</translation>
    </message>
    <message>
        <source>No TV has answered yet. Please check:</source>
        <translation>还没有电视应答。请检查：</translation>
    </message>
    <message>
        <source>The TV and this computer are on the same network (the same router or Wi-Fi).</source>
        <translation>电视和本机连接在同一网络（同一路由器或Wi-Fi）。</translation>
    </message>
    <message>
        <source>The Lumavane service runs on the TV, or a DLNA TV is switched on.</source>
        <translation>电视上的Lumavane服务已打开，或DLNA电视已开机。</translation>
    </message>
    <message>
        <source>A firewall lets through UDP port %1 and TCP ports %2 and %3.</source>
        <translation>防火墙放行UDP端口%1以及TCP端口%2和%3。</translation>
    </message>
    <message>
        <source>Add a TV by its address…</source>
        <translation>按地址添加电视…</translation>
    </message>
    <message>
        <source>A firewall is active on this computer (%1): it must let these ports through.</source>
        <translation>本机的防火墙已启用（%1）：它必须放行这些端口。</translation>
    </message>
    <message>
        <source>No firewall on this computer keeps incoming connections out.</source>
        <translation>本机没有阻挡传入连接的防火墙。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Hide the log; it keeps collecting lines</source>
        <translation>隐藏日志；日志仍会继续记录</translation>
    </message>
    <message>
        <source>What Lumavane did, newest at the bottom</source>
        <translation>Lumavane 的运行记录，最新的在最下面</translation>
    </message>
    <message>
        <source>Stop exporting the file in progress</source>
        <translation>停止导出当前文件</translation>
    </message>
    <message>
        <source>Connection, start, updates, app store and language</source>
        <translation>连接、启动、更新、应用商店和语言</translation>
    </message>
    <message>
        <source>Check, speed up or reset the TV; remote assistance</source>
        <translation>检测、加速或重置电视；远程协助</translation>
    </message>
    <message>
        <source>TVs found</source>
        <translation>找到的电视</translation>
    </message>
    <message>
        <source>The TVs that answered on this network</source>
        <translation>此网络中已应答的电视</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Connect to %1</source>
        <translation>连接到 %1</translation>
    </message>
    <message>
        <source>Select every app in the list</source>
        <translation>选中列表中的所有应用</translation>
    </message>
    <message>
        <source>Update the selected apps</source>
        <translation>更新选中的应用</translation>
    </message>
    <message>
        <source>Remove the selected apps from the TV</source>
        <translation>从电视上卸载选中的应用</translation>
    </message>
    <message>
        <source>Apps on the TV</source>
        <translation>电视上的应用</translation>
    </message>
    <message>
        <source>Tick apps to update or remove them</source>
        <translation>勾选应用以更新或卸载</translation>
    </message>
    <message>
        <source>Kinds of apps</source>
        <translation>应用分类</translation>
    </message>
    <message>
        <source>Show the store&apos;s apps of one kind</source>
        <translation>显示商店中某一类的应用</translation>
    </message>
    <message>
        <source>Find apps in the store by name</source>
        <translation>按名称在商店中查找应用</translation>
    </message>
    <message>
        <source>Install an app package from this computer on the TV</source>
        <translation>把这台电脑上的应用安装包安装到电视上</translation>
    </message>
    <message>
        <source>Ask the store for the next apps again</source>
        <translation>重新向商店请求后面的应用</translation>
    </message>
    <message>
        <source>Ask whether a newer version of Lumavane is out</source>
        <translation>检查是否有新版本的 Lumavane</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Turn “%1” on</source>
        <translation>开启“%1”</translation>
    </message>
    <message>
        <source>Turn “%1” off</source>
        <translation>关闭“%1”</translation>
    </message>
    <message>
        <source>Save pictures to</source>
        <translation>图片存储位置</translation>
    </message>
    <message>
        <source>The folder and file name screenshots of the TV are saved as</source>
        <translation>电视截屏保存的文件夹和文件名</translation>
    </message>
    <message>
        <source>Keep showing the TV&apos;s screen as it changes</source>
        <translation>随电视画面变化持续显示</translation>
    </message>
    <message>
        <source>Show the TV&apos;s screen here once</source>
        <translation>在这里显示一次电视画面</translation>
    </message>
    <message>
        <source>Save the TV&apos;s screen as a picture</source>
        <translation>把电视画面保存为图片</translation>
    </message>
    <message>
        <source>Choose a TV to connect to, or disconnect the connected one</source>
        <translation>选择要连接的电视，或断开已连接的电视</translation>
    </message>
    <message>
        <source>Do not send the waiting files</source>
        <translation>不再发送等待中的文件</translation>
    </message>
    <message>
        <source>Connect to a TV that does not answer the search, by its IP address</source>
        <translation>通过 IP 地址连接搜索不到的电视</translation>
    </message>
    <message>
        <source>Show the TV&apos;s apps of one kind</source>
        <translation>显示电视上某一类的应用</translation>
    </message>
    <message>
        <source>Find the TV&apos;s apps by name</source>
        <translation>按名称查找电视上的应用</translation>
    </message>
    <message>
        <source>Search media</source>
        <translation>搜索媒体</translation>
    </message>
    <message>
        <source>Find videos, music and pictures by name</source>
        <translation>按名称查找视频、音乐和图片</translation>
    </message>
    <message>
        <source>Send a video, song or picture from this computer to the TV</source>
        <translation>把这台电脑上的视频、歌曲或图片发送到电视</translation>
    </message>
    <message>
        <source>Check the TV for problems</source>
        <translation>检测电视是否有问题</translation>
    </message>
    <message>
        <source>Free the TV&apos;s memory so that it runs faster</source>
        <translation>释放电视内存，让它运行得更快</translation>
    </message>
    <message>
        <source>Erase everything on the TV and restore its factory settings</source>
        <translation>清除电视上的所有数据并恢复出厂设置</translation>
    </message>
    <message>
        <source>Let support reach the TV to help</source>
        <translation>允许技术支持远程连接电视提供帮助</translation>
    </message>
    <message>
        <source>Close the TV to remote assistance</source>
        <translation>关闭电视的远程协助</translation>
    </message>
    <message>
        <source>Stop showing this computer&apos;s screen</source>
        <translation>停止在电视上显示这台电脑的屏幕</translation>
    </message>
    <message>
        <source>TV to mirror to</source>
        <translation>投屏到的电视</translation>
    </message>
    <message>
        <source>The TV that shows this computer&apos;s screen</source>
        <translation>显示这台电脑屏幕的电视</translation>
    </message>
    <message>
        <source>Shared folders</source>
        <translation>共享文件夹</translation>
    </message>
    <message>
        <source>The folders the TV may open: ticked ones are offered</source>
        <translation>电视可以打开的文件夹：勾选的才会共享</translation>
    </message>
    <message>
        <source>Add a folder of this computer to share</source>
        <translation>添加这台电脑上要共享的文件夹</translation>
    </message>
    <message>
        <source>Offer every folder in the list to the TV</source>
        <translation>向电视共享列表中的所有文件夹</translation>
    </message>
    <message>
        <source>Offer no folder to the TV</source>
        <translation>不向电视共享任何文件夹</translation>
    </message>
    <message>
        <source>Find files in this folder of the TV by name</source>
        <translation>按名称在电视的这个文件夹中查找文件</translation>
    </message>
    <message>
        <source>Select every file in this folder</source>
        <translation>选中这个文件夹中的所有文件</translation>
    </message>
    <message>
        <source>Copy the selected files from the TV to this computer</source>
        <translation>把选中的文件从电视复制到这台电脑</translation>
    </message>
    <message>
        <source>Delete the selected files from the TV</source>
        <translation>从电视上删除选中的文件</translation>
    </message>
    <message>
        <source>Files on the TV</source>
        <translation>电视上的文件</translation>
    </message>
    <message>
        <source>Double-click a folder to open it, a file to export it</source>
        <translation>双击文件夹打开，双击文件导出</translation>
    </message>
    <message>
        <source>TV&apos;s IP address, e.g. 192.168.1.20</source>
        <translation>电视的 IP 地址，例如 192.168.1.20</translation>
    </message>
    <message>
        <source>TV&apos;s IP address</source>
        <translation>电视的 IP 地址</translation>
    </message>
    <message>
        <source>Add the TV at this address</source>
        <translation>添加此地址的电视</translation>
    </message>
    <message>
        <source>Ask the TV at this address; it is listed when it answers</source>
        <translation>询问此地址的电视；它应答后会出现在列表中</translation>
    </message>
    <message>
        <source>Asked %1: the TV is listed above when it answers.</source>
        <translation>已询问 %1：电视应答后会出现在上面的列表中。</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>Open the settings to enter the app store&apos;s address</source>
        <translation>打开设置，填写应用商店的地址</translation>
    </message>
    <message>
        <source>Ask the app store again</source>
        <translation>重新向应用商店请求</translation>
    </message>
    <message>
        <source>For networks that block the search: the TV&apos;s IP address, or the http:// address of a DLNA TV&apos;s description.</source>
        <translation>用于屏蔽搜索的网络：填写电视的 IP 地址，或 DLNA 电视描述文件的 http:// 地址。</translation>
    </message>
    <message>
        <source>“%1” is not an IPv4 address such as 192.168.1.20, nor the http:// address of a DLNA TV&apos;s description.</source>
        <translation>“%1”不是 IPv4 地址（如 192.168.1.20），也不是 DLNA 电视描述文件的 http:// 地址。</translation>
    </message>
    <message>
        <source>Only the first %L1 of the TV&apos;s %L2 apps are shown.</source>
        <translation>只显示电视上 %L2 个应用中的前 %L1 个。</translation>
    </message>
    <message>
        <source>Only the first %L1 of the %L2 entries in this folder are shown.</source>
        <translation>只显示此文件夹 %L2 个条目中的前 %L1 个。</translation>
    </message>
</context>
<context>
    <name>RendererDiscovery</name>
    <message>
        <source>Enter an IP address or the http:// address of the TV&apos;s description.</source>
        <translation>请输入 IP 地址或电视描述文件的 http:// 地址。</translation>
    </message>
    <message>
        <source>No DLNA TV answered at %1.</source>
        <translation>%1 处没有 DLNA 电视响应。</translation>
    </message>
    <message>
        <source>The list of TVs is full.</source>
        <translation>电视列表已满。</translation>
    </message>
</context>
<context>
    <name>ScreencapturePageWidget</name>
    <message>
        <source>60 pictures a second, for videos and games (takes more computing power)</source>
        <translation>每秒60帧，适合视频和游戏（需要更多计算能力）</translation>
    </message>
    <message>
        <source>Also offer the stream to players on the network: http://this-computer:%1/mirror.ts</source>
        <translation>同时向网络上的播放器提供投屏流：http://本机地址:%1/mirror.ts</translation>
    </message>
    <message>
        <source>Smoother motion; on a busy computer the picture size steps down instead</source>
        <translation>动作更流畅；电脑繁忙时会改为降低画面大小</translation>
    </message>
    <message>
        <source>While mirroring, mpv, VLC or ffplay on another computer can open this address</source>
        <translation>投屏时，其他电脑上的 mpv、VLC 或 ffplay 可以打开此地址</translation>
    </message>
    <message>
        <source>A DLNA TV buffers what it plays: it starts showing the mirrored screen about %1 seconds after you start and may stay that far behind, fine for slides and videos but not for typing or games. A TV that runs the Lumavane TV service mirrors with a delay of a few hundredths of a second.</source>
        <translation>DLNA 电视会先缓冲再播放：开始投屏约 %1 秒后才显示画面，之后也可能一直落后这么多，适合幻灯片和视频，不适合打字或游戏。运行 Lumavane 电视服务的电视投屏延迟只有几十毫秒。</translation>
    </message>
</context>
<context>
    <name>ShareManageWidget</name>
    <message>
        <source>Share with DLNA TVs</source>
        <translation>共享给DLNA电视</translation>
    </message>
    <message>
        <source>The ticked folders also appear in the media apps of the TVs on this network</source>
        <translation>勾选的文件夹也会出现在本网络中电视的媒体应用里</translation>
    </message>
</context>
<context>
    <name>TvFilePageWidget</name>
    <message>
        <source>Select all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>UpnpError</name>
    <message>
        <source>The TV cannot be reached.</source>
        <translation>无法连接到电视。</translation>
    </message>
    <message>
        <source>The TV cannot do that right now.</source>
        <translation>电视当前无法执行此操作。</translation>
    </message>
    <message>
        <source>The TV cannot go to that point in the file.</source>
        <translation>电视无法跳转到文件中的该位置。</translation>
    </message>
    <message>
        <source>The TV cannot play this kind of file.</source>
        <translation>电视无法播放此类文件。</translation>
    </message>
    <message>
        <source>The TV could not carry out the request.</source>
        <translation>电视无法执行该请求。</translation>
    </message>
    <message>
        <source>The TV could not read the file from this computer.</source>
        <translation>电视无法从本机读取该文件。</translation>
    </message>
    <message>
        <source>The TV did not accept the request.</source>
        <translation>电视未接受该请求。</translation>
    </message>
    <message>
        <source>The TV did not answer in time.</source>
        <translation>电视未及时响应。</translation>
    </message>
    <message>
        <source>The TV does not offer this function.</source>
        <translation>电视不支持此功能。</translation>
    </message>
    <message>
        <source>The TV has nothing to play.</source>
        <translation>电视没有可播放的内容。</translation>
    </message>
    <message>
        <source>The TV is busy with something else.</source>
        <translation>电视正忙于其他任务。</translation>
    </message>
    <message>
        <source>The TV refused the request.</source>
        <translation>电视拒绝了该请求。</translation>
    </message>
    <message>
        <source>The TV sent an answer that could not be read.</source>
        <translation>电视的回应无法读取。</translation>
    </message>
</context>
</TS>
