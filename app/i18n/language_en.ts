<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AdvancedFilter</name>
    <message>
        <source>设备分组</source>
        <translation>Device groups</translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>国家地区</source>
        <translation>Country/region</translation>
    </message>
    <message>
        <source>商品型号</source>
        <translation>Product model</translation>
    </message>
    <message>
        <source>安卓版本</source>
        <translation>Android version</translation>
    </message>
    <message>
        <source>云机状态</source>
        <translation>Device status</translation>
    </message>
    <message>
        <source>代理状态</source>
        <translation>Proxy status</translation>
    </message>
    <message>
        <source>未配置代理</source>
        <translation>No proxy</translation>
    </message>
    <message>
        <source>已配置代理</source>
        <translation>Proxy set</translation>
    </message>
    <message>
        <source>授权状态</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>分享状态</source>
        <translation>Sharing status</translation>
    </message>
    <message>
        <source>分享中</source>
        <translation>Shared</translation>
    </message>
    <message>
        <source>未分享</source>
        <translation>Not shared</translation>
    </message>
    <message>
        <source>使用镜像</source>
        <translation>Use image</translation>
    </message>
    <message>
        <source>计时设备状态</source>
        <translation>Timed device status</translation>
    </message>
    <message>
        <source>开机</source>
        <translation>Power on</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>剩余时长</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>剩余7天</source>
        <translation>7 days left</translation>
    </message>
    <message>
        <source>剩余3天</source>
        <translation>3 days left</translation>
    </message>
    <message>
        <source>剩余1天</source>
        <translation>1 day left</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>Expired</translation>
    </message>
    <message>
        <source>有无备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>有备注</source>
        <translation>With note</translation>
    </message>
    <message>
        <source>无备注</source>
        <translation>No note</translation>
    </message>
</context>
<context>
    <name>AdvancedFilterPopup</name>
    <message>
        <source>搜索分类</source>
        <translation>Search categories</translation>
    </message>
    <message>
        <source>搜索选项</source>
        <translation>Search options</translation>
    </message>
    <message>
        <source>暂无可选项</source>
        <translation>No options</translation>
    </message>
    <message>
        <source>暂无选择</source>
        <translation>Nothing selected</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>AppUtils</name>
    <message>
        <source>天</source>
        <translation>d </translation>
    </message>
    <message>
        <source>时</source>
        <translation>h </translation>
    </message>
    <message>
        <source>分</source>
        <translation>min</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>时间无效</source>
        <translation>Invalid time</translation>
    </message>
    <message>
        <source>云机已过期</source>
        <translation>The cloud phone has expired</translation>
    </message>
    <message>
        <source>已关机</source>
        <translation>Powered off</translation>
    </message>
</context>
<context>
    <name>CaptchaPopup</name>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
</context>
<context>
    <name>ChangeGroupPopup</name>
    <message>
        <source>请求异常，请稍后再试</source>
        <translation>Request failed, please try again later</translation>
    </message>
    <message>
        <source>请选择云机</source>
        <translation>Select a cloud phone</translation>
    </message>
    <message>
        <source>请选择分组</source>
        <translation>Select a group</translation>
    </message>
    <message>
        <source>请输入新分组名称前缀</source>
        <translation>Enter a prefix for the new groups</translation>
    </message>
    <message>
        <source>前缀过长，分组名称最多15个字符（当前序号长度%1位）</source>
        <translation>The prefix is too long: group names have at most 15 characters (the number takes %1)</translation>
    </message>
    <message>
        <source>请输入每组设备数量</source>
        <translation>Enter the devices per group</translation>
    </message>
    <message>
        <source>请输入分组数量</source>
        <translation>Enter the number of groups</translation>
    </message>
    <message>
        <source>分组数量不能大于已选设备数（%1）</source>
        <translation>The number of groups cannot exceed the selected devices (%1)</translation>
    </message>
    <message>
        <source>设置分组</source>
        <translation>Set group</translation>
    </message>
    <message>
        <source>分组调整仅影响你在当前团队中的设备列表。</source>
        <translation>Group changes affect only your device list in the current team.</translation>
    </message>
    <message>
        <source>分组操作方式</source>
        <translation>Grouping method</translation>
    </message>
    <message>
        <source>加入已有分组</source>
        <translation>Add to an existing group</translation>
    </message>
    <message>
        <source>新建分组并加入</source>
        <translation>Create a group and add</translation>
    </message>
    <message>
        <source>恢复团队默认分类</source>
        <translation>Restore the team default groups</translation>
    </message>
    <message>
        <source>选择分组</source>
        <translation>Select group</translation>
    </message>
    <message>
        <source>新分组名称前缀</source>
        <translation>New group name prefix</translation>
    </message>
    <message>
        <source>例如：业务组、客服组</source>
        <translation>For example: Sales, Support</translation>
    </message>
    <message>
        <source>均分方式</source>
        <translation>Split method</translation>
    </message>
    <message>
        <source>每组放多少台</source>
        <translation>Devices per group</translation>
    </message>
    <message>
        <source>一共分几组</source>
        <translation>Number of groups</translation>
    </message>
    <message>
        <source>每组设备数量</source>
        <translation>Devices per group</translation>
    </message>
    <message>
        <source>分组数量</source>
        <translation>Number of groups</translation>
    </message>
    <message>
        <source>已选设备 %1 台，预计新建 %2 个分组</source>
        <translation>%1 devices selected, %2 groups will be created</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DeviceCard</name>
    <message>
        <source>已关机</source>
        <translation>Powered off</translation>
    </message>
    <message>
        <source>初始化中</source>
        <translation>Initializing</translation>
    </message>
    <message>
        <source>授权中</source>
        <translation>Authorized</translation>
    </message>
    <message>
        <source>续费</source>
        <translation>Renew</translation>
    </message>
</context>
<context>
    <name>DeviceListLoader</name>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>包月设备</source>
        <translation>Monthly devices</translation>
    </message>
    <message>
        <source>计时设备</source>
        <translation>Timed devices</translation>
    </message>
    <message>
        <source>魔盒设备</source>
        <translation>Box devices</translation>
    </message>
    <message>
        <source>其它</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>已授权</source>
        <translation>Authorized</translation>
    </message>
    <message>
        <source>被授权</source>
        <translation>Authorized to me</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>Not authorized</translation>
    </message>
    <message>
        <source>游戏挂机专用机</source>
        <translation>Gaming idle device</translation>
    </message>
    <message>
        <source>高端真机</source>
        <translation>Premium real device</translation>
    </message>
    <message>
        <source>请求异常，请稍后再试</source>
        <translation>Request failed, please try again later</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>截图中</source>
        <translation>Taking screenshot</translation>
    </message>
    <message>
        <source>重启中</source>
        <translation>Restarting</translation>
    </message>
    <message>
        <source>重置中</source>
        <translation>Resetting</translation>
    </message>
    <message>
        <source>重启失败</source>
        <translation>Restart failed</translation>
    </message>
    <message>
        <source>重置失败</source>
        <translation>Reset failed</translation>
    </message>
    <message>
        <source>维护中</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>镜像升级中</source>
        <translation>Upgrading image</translation>
    </message>
    <message>
        <source>迁移失败</source>
        <translation>Migration failed</translation>
    </message>
    <message>
        <source>迁移中</source>
        <translation>Migrating</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>更配中</source>
        <translation>Upgrading</translation>
    </message>
    <message>
        <source>禁用中</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>换配中</source>
        <translation>Changing plan</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>Initializing</translation>
    </message>
    <message>
        <source>一键新机中</source>
        <translation>Renewing device</translation>
    </message>
    <message>
        <source>执行任务中</source>
        <translation>Running task</translation>
    </message>
    <message>
        <source>待机中</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>数据备份中</source>
        <translation>Backing up</translation>
    </message>
    <message>
        <source>数据还原中</source>
        <translation>Restoring</translation>
    </message>
</context>
<context>
    <name>DeviceListSnapshot</name>
    <message>
        <source>Unable to load cloud devices</source>
        <translation>Unable to load cloud devices</translation>
    </message>
</context>
<context>
    <name>DeviceListTable</name>
    <message>
        <source>已关机</source>
        <translation>Powered off</translation>
    </message>
    <message>
        <source>初始化中</source>
        <translation>Initializing</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>打开窗口</source>
        <translation>Open window</translation>
    </message>
</context>
<context>
    <name>DevicePage</name>
    <message>
        <source>没有找到符合条件的云机</source>
        <translation>No cloud phone matches the search</translation>
    </message>
    <message>
        <source>正在同步操作中，请先关闭同步操作</source>
        <translation>Sync control is running; turn it off first</translation>
    </message>
    <message>
        <source>切换码率需要重启客户端，是否继续？</source>
        <translation>Changing the bitrate restarts the client. Continue?</translation>
    </message>
    <message>
        <source>切换画面呈现模式需要重启客户端，是否继续？</source>
        <translation>Changing the picture mode restarts the client. Continue?</translation>
    </message>
    <message>
        <source>选择云手机数量</source>
        <translation>Number of cloud phones</translation>
    </message>
    <message>
        <source>请输入1至500的数字</source>
        <translation>Enter a number from 1 to 500</translation>
    </message>
    <message>
        <source>您还未勾选云手机</source>
        <translation>No cloud phone selected</translation>
    </message>
    <message>
        <source>没有可以反选的云手机</source>
        <translation>No cloud phones to invert</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert selection</translation>
    </message>
    <message>
        <source>已开启框选模式，拖拽鼠标即可框选云机</source>
        <translation>Box selection is on: drag the mouse to select cloud phones</translation>
    </message>
    <message>
        <source>已关闭框选模式</source>
        <translation>Box selection is off</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Clear selection</translation>
    </message>
    <message>
        <source>快捷筛选</source>
        <translation>Quick filter</translation>
    </message>
    <message>
        <source>批量操作</source>
        <translation>Batch actions</translation>
    </message>
    <message>
        <source>窗口操作</source>
        <translation>Window actions</translation>
    </message>
    <message>
        <source>同步操作</source>
        <translation>Sync control</translation>
    </message>
    <message>
        <source>视图模式</source>
        <translation>View mode</translation>
    </message>
    <message>
        <source>画面呈现</source>
        <translation>Picture mode</translation>
    </message>
    <message>
        <source>码率</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>刷新间隔</source>
        <translation>Refresh interval</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>一键投屏</source>
        <translation>Cast all</translation>
    </message>
    <message>
        <source>一键排序</source>
        <translation>Arrange all</translation>
    </message>
    <message>
        <source>一键关闭</source>
        <translation>Close all</translation>
    </message>
    <message>
        <source>截图模式</source>
        <translation>Screenshot mode</translation>
    </message>
    <message>
        <source>拉流模式</source>
        <translation>Streaming mode</translation>
    </message>
    <message>
        <source>5秒</source>
        <translation>5 seconds</translation>
    </message>
    <message>
        <source>10秒</source>
        <translation>10 seconds</translation>
    </message>
    <message>
        <source>20秒</source>
        <translation>20 seconds</translation>
    </message>
    <message>
        <source>30秒</source>
        <translation>30 seconds</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DevicePageRoutes</name>
    <message>
        <source>分组名称为1至15个字符</source>
        <translation>Group names have 1 to 15 characters</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>投屏超过10个可能导致程序卡顿</source>
        <translation>Casting more than 10 may slow the program down</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>云机播放窗口已打开，请先关闭后同步操作</source>
        <translation>Cloud phone windows are open; close them before sync control</translation>
    </message>
    <message>
        <source>是否要关闭同步操作模式</source>
        <translation>Turn off sync control?</translation>
    </message>
</context>
<context>
    <name>DeviceSidePanel</name>
    <message>
        <source>默认排序</source>
        <translation>Default order</translation>
    </message>
    <message>
        <source>按创建时间降序</source>
        <translation>Created, newest first</translation>
    </message>
    <message>
        <source>按创建时间升序</source>
        <translation>Created, oldest first</translation>
    </message>
    <message>
        <source>按剩余时长降序</source>
        <translation>Time left, longest first</translation>
    </message>
    <message>
        <source>按剩余时长升序</source>
        <translation>Time left, shortest first</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>搜索设备名/ID</source>
        <translation>Search name/ID</translation>
    </message>
    <message>
        <source>批量搜索</source>
        <translation>Batch search</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>搜索设备名称/ID，多个搜索字段使用【回车】
间隔</source>
        <translation>Search device names/IDs; separate several with
Enter</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>授权</source>
        <translation>Authorized</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Search results</translation>
    </message>
    <message>
        <source>全部设备</source>
        <translation>All devices</translation>
    </message>
    <message>
        <source>已授权</source>
        <translation>Authorized</translation>
    </message>
    <message>
        <source>被授权</source>
        <translation>Authorized to me</translation>
    </message>
    <message>
        <source>分组调整仅影响你在当前团队中的设备列表。</source>
        <translation>Group changes affect only your device list in the current team.</translation>
    </message>
    <message>
        <source>新建分组</source>
        <translation>New group</translation>
    </message>
</context>
<context>
    <name>DeviceView</name>
    <message>
        <source>未知状态</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>已关机</source>
        <translation>Powered off</translation>
    </message>
    <message>
        <source>开机中</source>
        <translation>Powering on</translation>
    </message>
    <message>
        <source>关机中</source>
        <translation>Powering off</translation>
    </message>
    <message>
        <source>云机ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>机型</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>地区</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>剩余时长</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>授权账号</source>
        <translation>Authorized account</translation>
    </message>
    <message>
        <source>授权开始时间</source>
        <translation>Authorized from</translation>
    </message>
    <message>
        <source>授权结束时间</source>
        <translation>Authorized until</translation>
    </message>
    <message>
        <source>网络信息</source>
        <translation>Network</translation>
    </message>
</context>
<context>
    <name>DeviceViewMenu</name>
    <message>
        <source>横屏</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>竖屏</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>超大视图</source>
        <translation>Extra-large view</translation>
    </message>
    <message>
        <source>大视图</source>
        <translation>Large view</translation>
    </message>
    <message>
        <source>中视图</source>
        <translation>Medium view</translation>
    </message>
    <message>
        <source>小视图</source>
        <translation>Small view</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>分组栏</source>
        <translation>Group bar</translation>
    </message>
</context>
<context>
    <name>DownloadHandler</name>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>无效的下载链接</source>
        <translation>Invalid download link</translation>
    </message>
    <message>
        <source>无法创建文件: %1</source>
        <translation>Cannot create file: %1</translation>
    </message>
</context>
<context>
    <name>FluContentDialog</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>FluLoadingOverlay</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FluShortcutPicker</name>
    <message>
        <source>请按下快捷键</source>
        <translation>Press a shortcut</translation>
    </message>
</context>
<context>
    <name>GenericDialog</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GridTileLayout</name>
    <message>
        <source>云机已过期</source>
        <translation>The cloud phone has expired</translation>
    </message>
</context>
<context>
    <name>GroupRow</name>
    <message>
        <source>团队默认</source>
        <translation>Team default</translation>
    </message>
</context>
<context>
    <name>LeftPage</name>
    <message>
        <source>已用</source>
        <translation>Used</translation>
    </message>
    <message>
        <source>客服</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>Contact support</translation>
    </message>
</context>
<context>
    <name>LoginService</name>
    <message>
        <source>请输入正确的邮箱地址</source>
        <translation>Enter a valid email address</translation>
    </message>
    <message>
        <source>第三方登录已超时，请重新登录</source>
        <translation>Third-party sign-in timed out, please sign in again</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>切换语言后需要重启才能生效，请问是否立即重启？</source>
        <translation>The new language takes effect after a restart. Restart now?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>LoginWindowNew</name>
    <message>
        <source>登录前请先阅读《用户协议》及《隐私协议》并选择同意</source>
        <translation>Before signing in, read and accept the User Agreement and the Privacy Policy</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation>Enter your email address</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>请输入两步验证码</source>
        <translation>Enter the two-step code</translation>
    </message>
    <message>
        <source>请输入6位验证码</source>
        <translation>Enter the 6-digit code</translation>
    </message>
    <message>
        <source>登录/注册</source>
        <translation>Sign in / Sign up</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>I agree to the</translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>Terms of Service</translation>
    </message>
    <message>
        <source>和</source>
        <translation>and</translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>通过Google登录</source>
        <translation>Sign in with Google</translation>
    </message>
    <message>
        <source>通过Facebook登录</source>
        <translation>Sign in with Facebook</translation>
    </message>
    <message>
        <source>客服帮助</source>
        <translation>Customer support</translation>
    </message>
    <message>
        <source>欢迎回来</source>
        <translation>Welcome back</translation>
    </message>
    <message>
        <source>请输入您的密码</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>输入身份验证器中的6位验证码</source>
        <translation>Enter the 6-digit code from the authenticator</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>Code sign-in</translation>
    </message>
    <message>
        <source>设置/修改密码</source>
        <translation>Set / change password</translation>
    </message>
    <message>
        <source>很高兴认识你</source>
        <translation>Nice to meet you</translation>
    </message>
    <message>
        <source>登录后可免费获得云机</source>
        <translation>Sign in to get a free cloud phone</translation>
    </message>
    <message>
        <source>已发送验证码</source>
        <translation>Code sent</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>Resend</translation>
    </message>
    <message>
        <source>请输入邮箱收到的6位验证码,有效期5分钟。</source>
        <translation>Enter the 6-digit code sent to your email; it is valid for 5 minutes.</translation>
    </message>
</context>
<context>
    <name>LoginWindowOrvocloud</name>
    <message>
        <source>登录前请先阅读《用户协议》及《隐私协议》并选择同意</source>
        <translation>Before signing in, read and accept the User Agreement and the Privacy Policy</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation>Enter your email address</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>请输入两步验证码</source>
        <translation>Enter the two-step code</translation>
    </message>
    <message>
        <source>请输入6位验证码</source>
        <translation>Enter the 6-digit code</translation>
    </message>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>Please fill in every field</translation>
    </message>
    <message>
        <source>两次输入密码不一致</source>
        <translation>The two passwords do not match</translation>
    </message>
    <message>
        <source>修改成功</source>
        <translation>Changed</translation>
    </message>
</context>
<context>
    <name>LoginWindowQuillphone</name>
    <message>
        <source>登录前请先阅读《用户协议》及《隐私协议》并选择同意</source>
        <translation>Before signing in, read and accept the User Agreement and the Privacy Policy</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation>Enter your email address</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>请输入两步验证码</source>
        <translation>Enter the two-step code</translation>
    </message>
    <message>
        <source>请输入6位验证码</source>
        <translation>Enter the 6-digit code</translation>
    </message>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>Please fill in every field</translation>
    </message>
    <message>
        <source>两次输入密码不一致</source>
        <translation>The two passwords do not match</translation>
    </message>
    <message>
        <source>修改成功</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>%1s to resend</source>
        <translation>%1s to resend</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>Resend</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>Professional gaming cloud phone</source>
        <translation>Professional gaming cloud phone</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>Email address</translation>
    </message>
    <message>
        <source>Log in / Sign up</source>
        <translation>Log in / Sign up</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>I agree to the</translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>Terms of Service</translation>
    </message>
    <message>
        <source>和</source>
        <translation>and</translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>Other login methods</source>
        <translation>Other login methods</translation>
    </message>
    <message>
        <source>Google login</source>
        <translation>Google login</translation>
    </message>
    <message>
        <source>Facebook login</source>
        <translation>Facebook login</translation>
    </message>
    <message>
        <source>客服帮助</source>
        <translation>Customer support</translation>
    </message>
    <message>
        <source>Password login</source>
        <translation>Password login</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>输入两步验证码</source>
        <translation>Enter the two-step code</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>Code sign-in</translation>
    </message>
    <message>
        <source>Set / change password</source>
        <translation>Set / change password</translation>
    </message>
    <message>
        <source>很高兴认识你</source>
        <translation>Nice to meet you</translation>
    </message>
    <message>
        <source>登录后可免费获得云机</source>
        <translation>Sign in to get a free cloud phone</translation>
    </message>
    <message>
        <source>Email verification code</source>
        <translation>Email verification code</translation>
    </message>
    <message>
        <source>请输入邮箱收到的6位验证码,有效期5分钟。</source>
        <translation>Enter the 6-digit code sent to your email; it is valid for 5 minutes.</translation>
    </message>
    <message>
        <source>Click Send verification code to verify your email.</source>
        <translation>Click Send verification code to verify your email.</translation>
    </message>
    <message>
        <source>Invitation code (optional)</source>
        <translation>Invitation code (optional)</translation>
    </message>
    <message>
        <source>Use password login</source>
        <translation>Use password login</translation>
    </message>
    <message>
        <source>Verify your email to set a new password for your account.</source>
        <translation>Verify your email to set a new password for your account.</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Enter a new password</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>Confirm new password</translation>
    </message>
    <message>
        <source>请再次输入新密码</source>
        <translation>Enter the new password again</translation>
    </message>
    <message>
        <source>Confirm settings</source>
        <translation>Confirm settings</translation>
    </message>
</context>
<context>
    <name>MainAccountActions</name>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>是否切换账户？</source>
        <translation>Switch account?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>确定删除此账户？</source>
        <translation>Delete this account?</translation>
    </message>
    <message>
        <source>忽略此镜像</source>
        <translation>Ignore this image</translation>
    </message>
    <message>
        <source>前往升级</source>
        <translation>Upgrade</translation>
    </message>
</context>
<context>
    <name>MainCommonDialog</name>
    <message>
        <source>下次不再提示</source>
        <translation>Don&apos;t show again</translation>
    </message>
</context>
<context>
    <name>MainLanguageDialog</name>
    <message>
        <source>修改语言</source>
        <translation>Change language</translation>
    </message>
    <message>
        <source>同步修改云机内语言</source>
        <translation>Also change the cloud phone&apos;s language</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>MainRenameDialog</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>请输入名称</source>
        <translation>Enter a name</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MainTitleBar</name>
    <message>
        <source>为保障账号安全，建议在【设置】中开启身份验证器，异常登录可进行身份验证。</source>
        <translation>For account security, turn on the authenticator in Settings so that unusual sign-ins can be verified.</translation>
    </message>
    <message>
        <source>去绑定</source>
        <translation>Bind now</translation>
    </message>
    <message>
        <source>不再提醒</source>
        <translation>Don&apos;t remind me</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是否退出</source>
        <translation>Quit?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit program</translation>
    </message>
    <message>
        <source>最小化到托盘</source>
        <translation>Minimize to tray</translation>
    </message>
    <message>
        <source>退出客户端？</source>
        <translation>Quit the client?</translation>
    </message>
    <message>
        <source>退出将停止所有云机上正在执行的脚本，未保存的录制将丢失。</source>
        <translation>Quitting stops the scripts running on every cloud phone; unsaved recordings are lost.</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>添加团队</source>
        <translation>Add team</translation>
    </message>
    <message>
        <source>请输入团队名称</source>
        <translation>Enter a team name</translation>
    </message>
    <message>
        <source>请先切换团队</source>
        <translation>Switch to a team first</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>显示主面板</source>
        <translation>Show main window</translation>
    </message>
    <message>
        <source>修改分组成功</source>
        <translation>Group changed</translation>
    </message>
</context>
<context>
    <name>MainWindowRequests</name>
    <message>
        <source>当前已经是最新版本</source>
        <translation>You have the latest version</translation>
    </message>
</context>
<context>
    <name>ModifyEmailPopup</name>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>Please fill in every field</translation>
    </message>
    <message>
        <source>修改Email</source>
        <translation>Change email</translation>
    </message>
    <message>
        <source>为了保护您的账户安全，您需要先验证当前邮箱后再绑定新的邮箱</source>
        <translation>To protect your account, verify your current email before binding a new one</translation>
    </message>
    <message>
        <source>当前邮箱地址</source>
        <translation>Current email address</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter the code</translation>
    </message>
    <message>
        <source>请输入新邮箱</source>
        <translation>Enter the new email</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ModifyPasswordPopup</name>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>Please fill in every field</translation>
    </message>
    <message>
        <source>两次输入密码不一致</source>
        <translation>The two passwords do not match</translation>
    </message>
    <message>
        <source>修改成功</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>当前邮箱地址</source>
        <translation>Current email address</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Enter a new password</translation>
    </message>
    <message>
        <source>请再次输入新密码</source>
        <translation>Enter the new password again</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter the code</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MultiChoice</name>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>多选</source>
        <translation>Multi-select</translation>
    </message>
    <message>
        <source>鼠标框选</source>
        <translation>Box select</translation>
    </message>
</context>
<context>
    <name>NavigationMenus</name>
    <message>
        <source>云机</source>
        <translation>Cloud Phones</translation>
    </message>
    <message>
        <source>云空间</source>
        <translation>Cloud Space</translation>
    </message>
    <message>
        <source>代理IP</source>
        <translation>Proxy IP</translation>
    </message>
    <message>
        <source>激活码</source>
        <translation>Activation codes</translation>
    </message>
    <message>
        <source>自动化</source>
        <translation>Automation</translation>
    </message>
    <message>
        <source>钱包</source>
        <translation>Wallet</translation>
    </message>
    <message>
        <source>应用市场</source>
        <translation>App Market</translation>
    </message>
    <message>
        <source>购买/续费</source>
        <translation>Buy/Renew</translation>
    </message>
    <message>
        <source>我的云机</source>
        <translation>My Phones</translation>
    </message>
    <message>
        <source>激活码商城</source>
        <translation>Activation code store</translation>
    </message>
    <message>
        <source>Robux 市场</source>
        <translation>Robux Market</translation>
    </message>
    <message>
        <source>自动化市场</source>
        <translation>Automation Market</translation>
    </message>
    <message>
        <source>QP魔盒</source>
        <translation>QP Box</translation>
    </message>
    <message>
        <source>福利中心</source>
        <translation>Rewards</translation>
    </message>
    <message>
        <source>云盘</source>
        <translation>Cloud Drive</translation>
    </message>
    <message>
        <source>APP市场</source>
        <translation>App Market</translation>
    </message>
    <message>
        <source>团队</source>
        <translation>Team</translation>
    </message>
    <message>
        <source>平台工具</source>
        <translation>Platform tools</translation>
    </message>
    <message>
        <source>75折</source>
        <translation>25% off</translation>
    </message>
    <message>
        <source>ORVO魔盒</source>
        <translation>ORVO Box</translation>
    </message>
    <message>
        <source>永久</source>
        <translation>Lifetime</translation>
    </message>
    <message>
        <source>插件市场</source>
        <translation>Plugin Market</translation>
    </message>
    <message>
        <source>短信接码</source>
        <translation>SMS codes</translation>
    </message>
    <message>
        <source>邮箱接码</source>
        <translation>Email codes</translation>
    </message>
    <message>
        <source>云号码</source>
        <translation>Cloud Number</translation>
    </message>
    <message>
        <source>社媒账号</source>
        <translation>Social accounts</translation>
    </message>
    <message>
        <source>通讯录中心</source>
        <translation>Contacts Center</translation>
    </message>
    <message>
        <source>真机测试</source>
        <translation>Real device testing</translation>
    </message>
    <message>
        <source>自动化 + AI</source>
        <translation>Automation + AI</translation>
    </message>
    <message>
        <source>自动化Pro</source>
        <translation>Automation Pro</translation>
    </message>
    <message>
        <source>MCP连接</source>
        <translation>MCP Connection</translation>
    </message>
    <message>
        <source>AI创作中心</source>
        <translation>AI Creation Center</translation>
    </message>
    <message>
        <source>镜像市场</source>
        <translation>Image Market</translation>
    </message>
    <message>
        <source>推荐奖励</source>
        <translation>Referral rewards</translation>
    </message>
    <message>
        <source>开发者</source>
        <translation>Developers</translation>
    </message>
    <message>
        <source>机型采集</source>
        <translation>Model collection</translation>
    </message>
    <message>
        <source>ROM社区</source>
        <translation>ROM Community</translation>
    </message>
    <message>
        <source>新手福利</source>
        <translation>Newcomer gifts</translation>
    </message>
</context>
<context>
    <name>Network</name>
    <message>
        <source>Request timed out.</source>
        <translation>Request timed out.</translation>
    </message>
    <message>
        <source>A secure connection to the service could not be made.</source>
        <translation>A secure connection to the service could not be made.</translation>
    </message>
    <message>
        <source>The service could not handle the request (%1). Please try again later.</source>
        <translation>The service could not handle the request (%1). Please try again later.</translation>
    </message>
    <message>
        <source>Unable to reach the service. Please check the network and try again.</source>
        <translation>Unable to reach the service. Please check the network and try again.</translation>
    </message>
</context>
<context>
    <name>OrvocloudLoginForm</name>
    <message>
        <source>智控全球云端</source>
        <translation>Control the global cloud</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation>Enter your email address</translation>
    </message>
    <message>
        <source>登录/注册</source>
        <translation>Sign in / Sign up</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>I agree to the</translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>Terms of Service</translation>
    </message>
    <message>
        <source>和</source>
        <translation>and</translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>其他登录方式</source>
        <translation>Other sign-in methods</translation>
    </message>
    <message>
        <source>Google 登录</source>
        <translation>Google login</translation>
    </message>
    <message>
        <source>Facebook 登录</source>
        <translation>Facebook login</translation>
    </message>
    <message>
        <source>重置密码</source>
        <translation>Reset password</translation>
    </message>
    <message>
        <source>两步验证</source>
        <translation>Two-step verification</translation>
    </message>
    <message>
        <source>欢迎回来</source>
        <translation>Welcome back</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>Code sign-in</translation>
    </message>
    <message>
        <source>注册账号</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>更换</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>请输入您的密码</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>身份验证器验证码</source>
        <translation>Authenticator code</translation>
    </message>
    <message>
        <source>输入身份验证器中的6位验证码</source>
        <translation>Enter the 6-digit code from the authenticator</translation>
    </message>
    <message>
        <source>验证并登录</source>
        <translation>Verify and sign in</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>设置/修改密码</source>
        <translation>Set / change password</translation>
    </message>
    <message>
        <source>已发送验证码</source>
        <translation>Code sent</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter the code</translation>
    </message>
    <message>
        <source>重新发送 (%1s)</source>
        <translation>Resend (%1s)</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>Resend</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>请输入邮箱收到的6位验证码，有效期5分钟。</source>
        <translation>Enter the 6-digit code sent to your email; it is valid for 5 minutes.</translation>
    </message>
    <message>
        <source>Invitation code (optional)</source>
        <translation>Invitation code (optional)</translation>
    </message>
    <message>
        <source>验证并注册</source>
        <translation>Verify and sign up</translation>
    </message>
    <message>
        <source>新密码</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Enter a new password</translation>
    </message>
    <message>
        <source>确认新密码</source>
        <translation>Confirm new password</translation>
    </message>
    <message>
        <source>请再次输入新密码</source>
        <translation>Enter the new password again</translation>
    </message>
    <message>
        <source>邮箱验证码</source>
        <translation>Email code</translation>
    </message>
    <message>
        <source>确认重置</source>
        <translation>Confirm reset</translation>
    </message>
    <message>
        <source>客服帮助</source>
        <translation>Customer support</translation>
    </message>
</context>
<context>
    <name>PadSession</name>
    <message>
        <source>连接云机失败，请重试。</source>
        <translation>Could not connect to the cloud phone. Please try again.</translation>
    </message>
</context>
<context>
    <name>PadWindow</name>
    <message>
        <source>复制成功</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>连接云机失败，请重试。</source>
        <translation>Could not connect to the cloud phone. Please try again.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>重连</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>长时间未操作云机，已自动托管到云端(云机内应用仍在运行)</source>
        <translation>The cloud phone was idle for a long time and runs on in the cloud (its apps keep running)</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>正在连接云机...</source>
        <translation>Connecting to the cloud phone...</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>最近任务</source>
        <translation>Recent tasks</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>音量+</source>
        <translation>Volume +</translation>
    </message>
    <message>
        <source>音量-</source>
        <translation>Volume -</translation>
    </message>
    <message>
        <source>点击复制编码</source>
        <translation>Click to copy the code</translation>
    </message>
    <message>
        <source>设备已在其他端接力使用</source>
        <translation>The device is now in use elsewhere</translation>
    </message>
    <message>
        <source>长时间未操作,已进入待机状态</source>
        <translation>Idle for a long time: standing by</translation>
    </message>
    <message>
        <source>(待机状态可减少流量消耗,设备内应用将持续运行)</source>
        <translation>(Standby saves traffic; apps on the device keep running)</translation>
    </message>
    <message>
        <source>恢复使用</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>退出设备</source>
        <translation>Leave device</translation>
    </message>
    <message>
        <source>(退出设备后,设备内应用将持续运行)</source>
        <translation>(Apps on the device keep running after you leave)</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unable to open local web data. Please check disk space and folder permissions, then try again.</source>
        <translation>Unable to open local web data. Please check disk space and folder permissions, then try again.</translation>
    </message>
</context>
<context>
    <name>ReplaceConfirmDialog</name>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>当前云机换机后，将会清空云机全部数据，无法恢复，确定进行换机？</source>
        <translation>Changing this cloud phone erases all of its data for good. Change it?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>保留语言/时区设置</source>
        <translation>Keep language/time zone settings</translation>
    </message>
</context>
<context>
    <name>ServiceWebView</name>
    <message>
        <source>选择上传文件</source>
        <translation>Choose files to upload</translation>
    </message>
</context>
<context>
    <name>SettingsPhoneCard</name>
    <message>
        <source>云机界面</source>
        <translation>Cloud phone window</translation>
    </message>
    <message>
        <source>云机画质:</source>
        <translation>Picture quality:</translation>
    </message>
    <message>
        <source>超清</source>
        <translation>Ultra HD</translation>
    </message>
    <message>
        <source>高清</source>
        <translation>HD</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>流畅</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>云机待机时长:</source>
        <translation>Cloud phone standby time:</translation>
    </message>
    <message>
        <source>5分钟</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>10分钟</source>
        <translation>10 minutes</translation>
    </message>
    <message>
        <source>20分钟</source>
        <translation>20 minutes</translation>
    </message>
    <message>
        <source>30分钟</source>
        <translation>30 minutes</translation>
    </message>
    <message>
        <source>1小时</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>2小时</source>
        <translation>2 hours</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1 day</translation>
    </message>
    <message>
        <source>云机窗口大小:</source>
        <translation>Cloud phone window size:</translation>
    </message>
    <message>
        <source>大窗口</source>
        <translation>Large window</translation>
    </message>
    <message>
        <source>中窗口</source>
        <translation>Medium window</translation>
    </message>
    <message>
        <source>小窗口</source>
        <translation>Small window</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>宽</source>
        <translation>Wide</translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>云机窗口修改大小设置:</source>
        <translation>Resizing the cloud phone window:</translation>
    </message>
    <message>
        <source>记录上次</source>
        <translation>Remember last</translation>
    </message>
    <message>
        <source>保持不变</source>
        <translation>Keep unchanged</translation>
    </message>
    <message>
        <source>工具栏设置:</source>
        <translation>Toolbar:</translation>
    </message>
    <message>
        <source>注：拖动可修改排序</source>
        <translation>Note: drag to reorder</translation>
    </message>
    <message>
        <source>恢复默认排序</source>
        <translation>Restore default order</translation>
    </message>
    <message>
        <source>已恢复默认工具栏排序</source>
        <translation>The default toolbar order is restored</translation>
    </message>
    <message>
        <source>修改云机代理时:</source>
        <translation>When changing the cloud phone proxy:</translation>
    </message>
    <message>
        <source>每次提醒是否修改</source>
        <translation>Ask every time</translation>
    </message>
    <message>
        <source>同步修改云机语言</source>
        <translation>Change the cloud phone&apos;s language too</translation>
    </message>
    <message>
        <source>不修改云机语言</source>
        <translation>Don&apos;t change the cloud phone&apos;s language</translation>
    </message>
</context>
<context>
    <name>SettingsRules</name>
    <message>
        <source>账户</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>全局设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>云机权限管理</source>
        <translation>Cloud phone permissions</translation>
    </message>
    <message>
        <source>云机界面</source>
        <translation>Cloud phone window</translation>
    </message>
    <message>
        <source>同步操作设置</source>
        <translation>Sync control</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>昵称不能为空</source>
        <translation>The nickname cannot be empty</translation>
    </message>
    <message>
        <source>昵称修改成功</source>
        <translation>Nickname changed</translation>
    </message>
    <message>
        <source>账户</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>账户昵称:</source>
        <translation>Nickname:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>双重身份验证（2FA）:</source>
        <translation>Two-factor authentication (2FA):</translation>
    </message>
    <message>
        <source>身份验证器:</source>
        <translation>Authenticator:</translation>
    </message>
    <message>
        <source>开启2FA提醒</source>
        <translation>2FA reminder</translation>
    </message>
    <message>
        <source>已绑定</source>
        <translation>Bound</translation>
    </message>
    <message>
        <source>未绑定</source>
        <translation>Not bound</translation>
    </message>
    <message>
        <source>解绑</source>
        <translation>Unbind</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>版本信息:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>检测更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>构建时间:</source>
        <translation>Build time:</translation>
    </message>
    <message>
        <source>Android下载:</source>
        <translation>Android download:</translation>
    </message>
    <message>
        <source>更多客户端:</source>
        <translation>More clients:</translation>
    </message>
    <message>
        <source>更多客户端请前往官网下载：</source>
        <translation>Download more clients from the website:</translation>
    </message>
    <message>
        <source>全局设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>启动项:</source>
        <translation>Start-up:</translation>
    </message>
    <message>
        <source>开机自启动</source>
        <translation>Start with the system</translation>
    </message>
    <message>
        <source>始终保持在其他窗口前面</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>列表 / 群控推流:</source>
        <translation>List / group control streaming:</translation>
    </message>
    <message>
        <source>自动匹配云机推流方式</source>
        <translation>Match the cloud phone&apos;s streaming mode</translation>
    </message>
    <message>
        <source>列表画面与同步操作自动使用云机当前的推流方式。</source>
        <translation>List pictures and synchronized operation use the cloud phone&apos;s current streaming mode.</translation>
    </message>
    <message>
        <source>列表小流:</source>
        <translation>List small streams:</translation>
    </message>
    <message>
        <source>全量拉取列表小流</source>
        <translation>Stream every device in the list</translation>
    </message>
    <message>
        <source>仅本次运行有效。开启后拉取当前列表全部运行中实例的小流，会增加带宽和解码占用；关闭后恢复可视区优化。</source>
        <translation>Applies to this run only. When on, the small streams of every running device in the list are pulled, which uses more bandwidth and decoding; when off, only visible devices are streamed again.</translation>
    </message>
    <message>
        <source>关闭主面板时:</source>
        <translation>When closing the main window:</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit program</translation>
    </message>
    <message>
        <source>云机权限管理</source>
        <translation>Cloud phone permissions</translation>
    </message>
    <message>
        <source>云手机权限:</source>
        <translation>Cloud phone permissions:</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>摄像头</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>同步操作设置</source>
        <translation>Sync control</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>快捷键设置:</source>
        <translation>Shortcuts:</translation>
    </message>
    <message>
        <source>恢复默认排序</source>
        <translation>Restore default order</translation>
    </message>
    <message>
        <source>已恢复默认快捷键</source>
        <translation>The default shortcuts are restored</translation>
    </message>
    <message>
        <source>一键投屏</source>
        <translation>Cast all</translation>
    </message>
    <message>
        <source>上一台</source>
        <translation>Previous device</translation>
    </message>
    <message>
        <source>一键排序</source>
        <translation>Arrange all</translation>
    </message>
    <message>
        <source>下一台</source>
        <translation>Next device</translation>
    </message>
    <message>
        <source>一键关闭</source>
        <translation>Close all</translation>
    </message>
    <message>
        <source>云机截图</source>
        <translation>Screenshot</translation>
    </message>
</context>
<context>
    <name>SwitchAccountPopup</name>
    <message>
        <source>签到中心</source>
        <translation>Check-in</translation>
    </message>
    <message>
        <source>添加账号</source>
        <translation>Add account</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>我的优惠券</source>
        <translation>My coupons</translation>
    </message>
    <message>
        <source>帮助中心</source>
        <translation>Help Center</translation>
    </message>
    <message>
        <source>任务中心</source>
        <translation>Task Center</translation>
    </message>
    <message>
        <source>操作日志</source>
        <translation>Activity log</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Sign out</translation>
    </message>
</context>
<context>
    <name>TeamManager</name>
    <message>
        <source>个人账号</source>
        <translation>Personal account</translation>
    </message>
    <message>
        <source>团队设置</source>
        <translation>Team settings</translation>
    </message>
    <message>
        <source>请先切换团队</source>
        <translation>Switch to a team first</translation>
    </message>
    <message>
        <source>添加团队</source>
        <translation>Add team</translation>
    </message>
</context>
<context>
    <name>Toggle2FAPopup</name>
    <message>
        <source>开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请输入动态验证码</source>
        <translation>Enter the dynamic code</translation>
    </message>
    <message>
        <source>双重身份验证成功</source>
        <translation>Two-factor authentication succeeded</translation>
    </message>
    <message>
        <source>登录失败，请重新登录</source>
        <translation>Sign-in failed, please sign in again</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>开启双重身份验证</source>
        <translation>Turn on two-factor authentication</translation>
    </message>
    <message>
        <source>关闭双重身份验证</source>
        <translation>Turn off two-factor authentication</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>ToolBarDefs</name>
    <message>
        <source>主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>音量+</source>
        <translation>Volume +</translation>
    </message>
    <message>
        <source>音量-</source>
        <translation>Volume -</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>剪贴板</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>键位</source>
        <translation>Key map</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
</context>
<context>
    <name>Unbind2FAPopup</name>
    <message>
        <source>请输入动态验证码</source>
        <translation>Enter the dynamic code</translation>
    </message>
    <message>
        <source>解绑成功</source>
        <translation>Unbound</translation>
    </message>
    <message>
        <source>登录失败，请重新登录</source>
        <translation>Sign-in failed, please sign in again</translation>
    </message>
    <message>
        <source>解绑失败</source>
        <translation>Unbinding failed</translation>
    </message>
    <message>
        <source>解绑身份验证器</source>
        <translation>Unbind authenticator</translation>
    </message>
    <message>
        <source>同时将关闭双重身份验证</source>
        <translation>Two-factor authentication will be turned off as well</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>VerifyCodeTextField</name>
    <message>
        <source>秒后重发</source>
        <translation>s to resend</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send code</translation>
    </message>
</context>
<context>
    <name>WebviewPopup</name>
    <message>
        <source>双重身份验证（2FA）</source>
        <translation>Two-factor authentication (2FA)</translation>
    </message>
</context>
</TS>
