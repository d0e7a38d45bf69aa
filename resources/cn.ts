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
        <source>Get network latency:</source>
        <translation>获取网络延迟：</translation>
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
        <source>Listing the TV's folders...</source>
        <translation>正在列出电视上的文件夹…</translation>
    </message>
    <message>
        <source>Local:</source>
        <translation>本机：</translation>
    </message>
    <message>
        <source>Lumavane TV service</source>
        <translation>Lumavane电视服务</translation>
    </message>
    <message>
        <source>Network quality is poor</source>
        <translation>网络质量差</translation>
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
        <source>Only the first %1 files are exported.</source>
        <translation>只导出前%1个文件。</translation>
    </message>
    <message>
        <source>Only the first %1 folders are exported.</source>
        <translation>只导出前 %1 个文件夹。</translation>
    </message>
    <message>
        <source>Push</source>
        <translation>推送</translation>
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
        <source>The software has a new version,download now?</source>
        <translation>发现新版本，是否现在下载？</translation>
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
        <source>Update.ini is wrong. Please download the new version manually!</source>
        <translation>Update.ini出错，请手动下载新版本!</translation>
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
        <source>“%1” waits for a TV: connect one and it is sent at once.</source>
        <translation>“%1”正在等待电视：连接电视后立即发送。</translation>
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
