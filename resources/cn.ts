<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CapturePageWidget</name>
    <message>
        <source>setting</source>
        <translation>设置</translation>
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
        <source>A DLNA TV buffers what it plays: it starts showing the mirrored screen about %1 seconds after you start and may stay that far behind, fine for slides and videos but not for typing or games. A TV that runs the Lumavane TV service mirrors with a delay of a few hundredths of a second.</source>
        <translation>DLNA 电视会先缓冲再播放：开始投屏约 %1 秒后才显示画面，之后也可能一直落后这么多，适合幻灯片和视频，不适合打字或游戏。运行 Lumavane 电视服务的电视投屏延迟只有几十毫秒。</translation>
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
        <source>Address of a DLNA TV</source>
        <translation>DLNA 电视的地址</translation>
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
        <source>For networks that block multicast: the TV&apos;s IP address, or the http:// address of its description.</source>
        <translation>适用于屏蔽组播的网络：电视的 IP 地址，或其描述文件的 http:// 地址。</translation>
    </message>
    <message>
        <source>Found a new version, whether to upgrade?</source>
        <translation>发现新版本，是否更新？</translation>
    </message>
    <message>
        <source>Get network latency:</source>
        <translation>获取网络延迟：</translation>
    </message>
    <message>
        <source>IP address is empty!Please select TV first!</source>
        <translation>IP地址为空，请先选择电视！</translation>
    </message>
    <message>
        <source>IP address or description URL of a DLNA TV</source>
        <translation>DLNA 电视的 IP 地址或描述文件 URL</translation>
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
        <source>Listing the TV's folders...</source>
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
        <source>Push</source>
        <translation>推送</translation>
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
        <source>The software has a new version,download now?</source>
        <translation>发现新版本，是否现在下载？</translation>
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
        <source>Update.ini is wrong. Please download the new version manually!</source>
        <translation>Update.ini出错，请手动下载新版本!</translation>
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
        <source>all applications</source>
        <translation>全部应用</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>另有 %1 个</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>connecting......</source>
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
        <source>disconnect</source>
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
        <source>minimize</source>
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
        <source>setting</source>
        <translation>设置</translation>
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
    <name>ShareManageWidget</name>
    <message>
        <source>Share with DLNA TVs</source>
        <translation>共享给DLNA电视</translation>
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
