<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ActivityPopup</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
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
    <name>AutomationTemplatePopup</name>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>加载官方模板列表失败，请检查网络或自动化服务。</source>
        <translation>Could not load the official templates. Check the network or the automation service.</translation>
    </message>
    <message>
        <source>模板 #%1</source>
        <translation>Template #%1</translation>
    </message>
    <message>
        <source>自动化</source>
        <translation>Automation</translation>
    </message>
    <message>
        <source>模板名称</source>
        <translation>Template name</translation>
    </message>
    <message>
        <source>没有找到符合条件的模板</source>
        <translation>No matching templates</translation>
    </message>
</context>
<context>
    <name>BatchMenuPopup</name>
    <message>
        <source>自动化</source>
        <translation>Automation</translation>
    </message>
    <message>
        <source>批量安装</source>
        <translation>Batch install</translation>
    </message>
    <message>
        <source>批量启动</source>
        <translation>Batch start</translation>
    </message>
    <message>
        <source>批量停止</source>
        <translation>Batch stop</translation>
    </message>
    <message>
        <source>批量卸载</source>
        <translation>Batch uninstall</translation>
    </message>
    <message>
        <source>进程保活</source>
        <translation>Keep process alive</translation>
    </message>
    <message>
        <source>进程隐藏</source>
        <translation>Hide process</translation>
    </message>
    <message>
        <source>开启ROOT</source>
        <translation>Enable root</translation>
    </message>
    <message>
        <source>关闭ROOT</source>
        <translation>Disable root</translation>
    </message>
    <message>
        <source>设备授权</source>
        <translation>Authorize device</translation>
    </message>
    <message>
        <source>取消授权</source>
        <translation>Revoke authorization</translation>
    </message>
    <message>
        <source>设备转移</source>
        <translation>Transfer device</translation>
    </message>
    <message>
        <source>停止计费</source>
        <translation>Stop billing</translation>
    </message>
    <message>
        <source>开启计费</source>
        <translation>Start billing</translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation>Delete device</translation>
    </message>
    <message>
        <source>复制设备ID</source>
        <translation>Copy device ID</translation>
    </message>
    <message>
        <source>重启设备</source>
        <translation>Restart device</translation>
    </message>
    <message>
        <source>批量定时重启</source>
        <translation>Scheduled restart</translation>
    </message>
    <message>
        <source>重置设备</source>
        <translation>Reset device</translation>
    </message>
    <message>
        <source>更换配置</source>
        <translation>Change configuration</translation>
    </message>
    <message>
        <source>批量换区</source>
        <translation>Change region</translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation>New device in one click</translation>
    </message>
    <message>
        <source>分组管理</source>
        <translation>Manage groups</translation>
    </message>
    <message>
        <source>重命名/备注</source>
        <translation>Rename / remarks</translation>
    </message>
    <message>
        <source>修改分辨率</source>
        <translation>Change resolution</translation>
    </message>
    <message>
        <source>备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>克隆</source>
        <translation>Clone</translation>
    </message>
    <message>
        <source>语言时区</source>
        <translation>Language &amp; time zone</translation>
    </message>
    <message>
        <source>更新系统</source>
        <translation>Update system</translation>
    </message>
    <message>
        <source>修改代理</source>
        <translation>Change proxy</translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation>SIM card</translation>
    </message>
    <message>
        <source>导出代理IP</source>
        <translation>Export proxy IPs</translation>
    </message>
    <message>
        <source>ADB命令</source>
        <translation>ADB command</translation>
    </message>
    <message>
        <source>开启ADB</source>
        <translation>Enable ADB</translation>
    </message>
    <message>
        <source>关闭ADB</source>
        <translation>Disable ADB</translation>
    </message>
    <message>
        <source>变更机型</source>
        <translation>Change model</translation>
    </message>
    <message>
        <source>应用操作</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>授权/转移</source>
        <translation>Authorize / transfer</translation>
    </message>
    <message>
        <source>计时管理</source>
        <translation>Billing</translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation>Device management</translation>
    </message>
    <message>
        <source>系统/网络</source>
        <translation>System / network</translation>
    </message>
    <message>
        <source>开发者</source>
        <translation>Developers</translation>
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
    <name>ChangeSimInfoPopup</name>
    <message>
        <source>请求失败</source>
        <translation>Request failed</translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation>SIM card</translation>
    </message>
    <message>
        <source>国家地区</source>
        <translation>Country/region</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Please select</translation>
    </message>
    <message>
        <source>运营商</source>
        <translation>Carrier</translation>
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
    <name>CheckInPopup</name>
    <message>
        <source>签到有礼</source>
        <translation>Check-in rewards</translation>
    </message>
    <message>
        <source>今日签到可领取</source>
        <translation>Check in today to claim</translation>
    </message>
    <message>
        <source>稍后再去</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>立即签到</source>
        <translation>Check in now</translation>
    </message>
</context>
<context>
    <name>ClipboardWindow</name>
    <message>
        <source>剪贴板</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>当前行数：</source>
        <translation>Lines: </translation>
    </message>
    <message>
        <source>正在粘贴中...</source>
        <translation>Pasting...</translation>
    </message>
    <message>
        <source>粘贴到云机中</source>
        <translation>Paste to cloud phones</translation>
    </message>
    <message>
        <source>粘贴规则 以换行符作为分隔</source>
        <translation>Paste rule (one entry per line)</translation>
    </message>
    <message>
        <source>设备数量：</source>
        <translation>Devices: </translation>
    </message>
    <message>
        <source>直接粘贴</source>
        <translation>Paste as is</translation>
    </message>
    <message>
        <source>按顺序依次粘贴</source>
        <translation>Paste one line per device</translation>
    </message>
</context>
<context>
    <name>ContactEntries</name>
    <message>
        <source>在线客服</source>
        <translation>Live chat</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>QQ群</source>
        <translation>QQ group</translation>
    </message>
</context>
<context>
    <name>ContactWindow</name>
    <message>
        <source>联系客服</source>
        <translation>Contact support</translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation>Copied to the clipboard</translation>
    </message>
    <message>
        <source>在线客服</source>
        <translation>Live chat</translation>
    </message>
</context>
<context>
    <name>DeleteExpiredDialog</name>
    <message>
        <source>确认删除设备</source>
        <translation>Delete device</translation>
    </message>
    <message>
        <source>当前设备存在历史数据，删除后历史数据将全部清空无法恢复，确认删除吗？</source>
        <translation>This device has history data. Deleting it clears all of that data for good. Delete it?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>一键删除所有已过期设备 (%1台)</source>
        <translation>Delete all expired devices (%1)</translation>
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
    <name>DeviceContextMenu</name>
    <message>
        <source>移动分组</source>
        <translation>Move to group</translation>
    </message>
    <message>
        <source>自动化</source>
        <translation>Automation</translation>
    </message>
    <message>
        <source>重命名/备注</source>
        <translation>Rename / remarks</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>更新系统</source>
        <translation>Update system</translation>
    </message>
    <message>
        <source>修改代理</source>
        <translation>Change proxy</translation>
    </message>
    <message>
        <source>语言/时区</source>
        <translation>Language / time zone</translation>
    </message>
    <message>
        <source>编辑云机</source>
        <translation>Edit cloud phone</translation>
    </message>
    <message>
        <source>续费</source>
        <translation>Renew</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation>New device in one click</translation>
    </message>
    <message>
        <source>更换配置</source>
        <translation>Change configuration</translation>
    </message>
    <message>
        <source>开启计费</source>
        <translation>Start billing</translation>
    </message>
    <message>
        <source>停止计费</source>
        <translation>Stop billing</translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation>Delete device</translation>
    </message>
    <message>
        <source>备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>克隆</source>
        <translation>Clone</translation>
    </message>
    <message>
        <source>更换地区</source>
        <translation>Change region</translation>
    </message>
    <message>
        <source>设备授权</source>
        <translation>Authorize device</translation>
    </message>
    <message>
        <source>取消授权</source>
        <translation>Revoke authorization</translation>
    </message>
    <message>
        <source>剩余：</source>
        <translation>Left: </translation>
    </message>
    <message>
        <source>换机(%1/500)</source>
        <translation>Replace device (%1/500)</translation>
    </message>
</context>
<context>
    <name>DeviceIpExport</name>
    <message>
        <source>Please select a device</source>
        <translation>Please select a device</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Remarks</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Failed to export IP information. Please try again.</source>
        <translation>Failed to export IP information. Please try again.</translation>
    </message>
    <message>
        <source>Export successful</source>
        <translation>Export successful</translation>
    </message>
    <message>
        <source>Export IP information</source>
        <translation>Export IP information</translation>
    </message>
    <message>
        <source>已保存到 %1</source>
        <translation>Saved to %1</translation>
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
    <name>DeviceOperations</name>
    <message>
        <source>分辨率修改成功</source>
        <translation>Resolution changed</translation>
    </message>
    <message>
        <source>设备ID为空</source>
        <translation>The device ID is empty</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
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
        <source>开机提示</source>
        <translation>Power-on notice</translation>
    </message>
    <message>
        <source>本机今日已消费$1.00，感谢您的支持！
今日继续使用将完全免费，无需额外付费。
请注意，我们的服务按照 UTC+0 时区为准。
如有疑问，请随时联系客服，祝您使用愉快~</source>
        <translation>This device has used $1.00 today. Thank you for your support!
The rest of today is free, with nothing more to pay.
Please note that days follow the UTC+0 time zone.
If you have questions, contact support at any time. Enjoy!</translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation>Copied to the clipboard</translation>
    </message>
    <message>
        <source>确定要重启云机？</source>
        <translation>Restart the cloud phone?</translation>
    </message>
    <message>
        <source>确定要重置云机？云机数据将被清空，请谨慎选择！</source>
        <translation>Reset the cloud phone? All of its data will be erased. Please be careful!</translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation>New device in one click</translation>
    </message>
    <message>
        <source>删除设备云机数据将被清空，请谨慎删除！</source>
        <translation>Deleting the device erases its data. Please be careful!</translation>
    </message>
    <message>
        <source>不能包含魔盒设备，请重新选择</source>
        <translation>Box devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>确定要开启ADB？</source>
        <translation>Enable ADB?</translation>
    </message>
    <message>
        <source>确定要关闭ADB？</source>
        <translation>Disable ADB?</translation>
    </message>
    <message>
        <source>设备授权</source>
        <translation>Authorize device</translation>
    </message>
    <message>
        <source>该功能暂未实现</source>
        <translation>This feature is not available yet</translation>
    </message>
    <message>
        <source>确定要重启云机吗！</source>
        <translation>Restart the cloud phone?</translation>
    </message>
    <message>
        <source>更新系统</source>
        <translation>Update system</translation>
    </message>
    <message>
        <source>修改代理</source>
        <translation>Change proxy</translation>
    </message>
    <message>
        <source>语言/时区</source>
        <translation>Language / time zone</translation>
    </message>
    <message>
        <source>编辑云机</source>
        <translation>Edit cloud phone</translation>
    </message>
    <message>
        <source>备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>克隆</source>
        <translation>Clone</translation>
    </message>
    <message>
        <source>至少选择2台云机</source>
        <translation>Select at least 2 cloud phones</translation>
    </message>
    <message>
        <source>至少选择1台云机</source>
        <translation>Select at least 1 cloud phone</translation>
    </message>
    <message>
        <source>不能包含关机设备，请重新选择</source>
        <translation>Powered-off devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>不能包含异常设备，请重新选择</source>
        <translation>Faulty devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>不能包含包月设备，请重新选择</source>
        <translation>Monthly devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>不能包含已开机设备，请重新选择</source>
        <translation>Powered-on devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>不能包含计时设备，请重新选择</source>
        <translation>Metered devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>批量安装</source>
        <translation>Batch install</translation>
    </message>
    <message>
        <source>云机启动</source>
        <translation>Start apps</translation>
    </message>
    <message>
        <source>云机停止</source>
        <translation>Stop apps</translation>
    </message>
    <message>
        <source>云机卸载</source>
        <translation>Uninstall apps</translation>
    </message>
    <message>
        <source>进程隐藏</source>
        <translation>Hide process</translation>
    </message>
    <message>
        <source>批量定时重启</source>
        <translation>Scheduled restart</translation>
    </message>
    <message>
        <source>进程保活</source>
        <translation>Keep process alive</translation>
    </message>
    <message>
        <source>一键ROOT</source>
        <translation>Root in one click</translation>
    </message>
    <message>
        <source>取消ROOT</source>
        <translation>Remove root</translation>
    </message>
    <message>
        <source>语言时区</source>
        <translation>Language &amp; time zone</translation>
    </message>
    <message>
        <source>设备转移</source>
        <translation>Transfer device</translation>
    </message>
    <message>
        <source>变更机型</source>
        <translation>Change model</translation>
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
    <name>DeviceRenamePopup</name>
    <message>
        <source>名称/备注</source>
        <translation>Name / remarks</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>请输入设备名称</source>
        <translation>Enter a device name</translation>
    </message>
    <message>
        <source>前缀名称</source>
        <translation>Prefix</translation>
    </message>
    <message>
        <source>请输入前缀</source>
        <translation>Enter a prefix</translation>
    </message>
    <message>
        <source>连接符号</source>
        <translation>Separator</translation>
    </message>
    <message>
        <source>后缀起始数字</source>
        <translation>First number</translation>
    </message>
    <message>
        <source>后缀位数</source>
        <translation>Digits</translation>
    </message>
    <message>
        <source>命名预览:</source>
        <translation>Preview:</translation>
    </message>
    <message>
        <source>标记名称的颜色</source>
        <translation>Name color</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <source>可添加设备备注，便于管理</source>
        <translation>Add remarks to keep devices organized</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>括号 ()</source>
        <translation>Brackets ()</translation>
    </message>
    <message>
        <source>斜杠 /</source>
        <translation>Slash /</translation>
    </message>
    <message>
        <source>短横线 -</source>
        <translation>Hyphen -</translation>
    </message>
    <message>
        <source>下划线 _</source>
        <translation>Underscore _</translation>
    </message>
    <message>
        <source>空格</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>无 (直接拼接)</source>
        <translation>None (joined)</translation>
    </message>
</context>
<context>
    <name>DeviceSharePopup</name>
    <message>
        <source>1 hour</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>3 hours</source>
        <translation>3 hours</translation>
    </message>
    <message>
        <source>12 hours</source>
        <translation>12 hours</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 day</translation>
    </message>
    <message>
        <source>3 days</source>
        <translation>3 days</translation>
    </message>
    <message>
        <source>Until cloud phone expires</source>
        <translation>Until cloud phone expires</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Expiry must be later than now</source>
        <translation>Expiry must be later than now</translation>
    </message>
    <message>
        <source>Adjusted to the cloud phone&apos;s expiration time</source>
        <translation>Adjusted to the cloud phone&apos;s expiration time</translation>
    </message>
    <message>
        <source>云机分享</source>
        <translation>Share cloud phone</translation>
    </message>
    <message>
        <source>链接：</source>
        <translation>Link: </translation>
    </message>
    <message>
        <source>Not shared</source>
        <translation>Not shared</translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation>Copied to the clipboard</translation>
    </message>
    <message>
        <source>Expiration time</source>
        <translation>Expiration time</translation>
    </message>
    <message>
        <source>Pay-as-you-go (metered) devices do not support sharing</source>
        <translation>Pay-as-you-go (metered) devices do not support sharing</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>Validity</translation>
    </message>
    <message>
        <source>Expires at %1</source>
        <translation>Expires at %1</translation>
    </message>
    <message>
        <source>规则：</source>
        <translation>Rules: </translation>
    </message>
    <message>
        <source>Sharing ends when the link expires or you close sharing.</source>
        <translation>Sharing ends when the link expires or you close sharing.</translation>
    </message>
    <message>
        <source>Sharing expires no later than the cloud phone. Metered devices do not support sharing.</source>
        <translation>Sharing expires no later than the cloud phone. Metered devices do not support sharing.</translation>
    </message>
    <message>
        <source>分享状态</source>
        <translation>Sharing status</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Unable to confirm the operation</source>
        <translation>Unable to confirm the operation</translation>
    </message>
    <message>
        <source>Resume this operation</source>
        <translation>Resume this operation</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>DeviceShareState</name>
    <message>
        <source>Expiration time</source>
        <translation>Expiration time</translation>
    </message>
    <message>
        <source>Unable to load sharing status</source>
        <translation>Unable to load sharing status</translation>
    </message>
    <message>
        <source>Sharing status changed. Review it and try again.</source>
        <translation>Sharing status changed. Review it and try again.</translation>
    </message>
    <message>
        <source>Unable to confirm the operation</source>
        <translation>Unable to confirm the operation</translation>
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
    <name>EventSyncRtcArea</name>
    <message>
        <source>共%1台</source>
        <translation>%1 devices</translation>
    </message>
    <message>
        <source>一键复制</source>
        <translation>Copy all</translation>
    </message>
    <message>
        <source>开始群控</source>
        <translation>Start group control</translation>
    </message>
</context>
<context>
    <name>EventSyncRtcPopup</name>
    <message>
        <source>T区推流</source>
        <translation>T-zone streaming</translation>
    </message>
    <message>
        <source>H区推流</source>
        <translation>H-zone streaming</translation>
    </message>
    <message>
        <source>P区</source>
        <translation>P zone</translation>
    </message>
    <message>
        <source>操作校验提示</source>
        <translation>Selection check</translation>
    </message>
    <message>
        <source>所选设备使用不同推流方式，请选择同一组设备同步操作。</source>
        <translation>The selected devices stream in different ways. Select devices of one group to sync.</translation>
    </message>
    <message>
        <source>每组至少选择2台云机</source>
        <translation>Select at least 2 cloud phones per group</translation>
    </message>
</context>
<context>
    <name>EventSyncStart</name>
    <message>
        <source>至少选择2台云机</source>
        <translation>Select at least 2 cloud phones</translation>
    </message>
    <message>
        <source>不能包含异常设备，请重新选择</source>
        <translation>Faulty devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>推流类型初始化超时，请重试</source>
        <translation>Setting up the stream type timed out. Please try again</translation>
    </message>
    <message>
        <source>不能包含关机设备，请重新选择</source>
        <translation>Powered-off devices are not allowed. Please select again</translation>
    </message>
    <message>
        <source>魔盒设备不能和云机设备一起同步操作，请分开进行同步操作</source>
        <translation>Box devices cannot sync together with cloud phones. Sync them separately</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>开启同步操作，则操作任意一台云手机的同时可同步操作至其它勾选的云手机</source>
        <translation>With sync on, what you do on one cloud phone is repeated on the other selected ones</translation>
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
    <name>FileChooser</name>
    <message>
        <source>无法打开文件选择窗口，请检查程序的安装是否完整</source>
        <translation>Cannot open the file dialog. Check that the program is installed completely</translation>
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
    <message>
        <source>立即恢复</source>
        <translation>Resume now</translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation>Delete device</translation>
    </message>
    <message>
        <source>正在同步操作中，请先关闭同步操作</source>
        <translation>Sync control is running; turn it off first</translation>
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
    <name>KeyMapPanel</name>
    <message>
        <source>新增按键</source>
        <translation>Add key</translation>
    </message>
    <message>
        <source>使用“鼠标左键”新增按键</source>
        <translation>Left-click to add a key</translation>
    </message>
    <message>
        <source>方向摇杆</source>
        <translation>Joystick</translation>
    </message>
    <message>
        <source>使用“AWSD”控制人物移动</source>
        <translation>Move with W, A, S, D</translation>
    </message>
    <message>
        <source>键盘映射开关</source>
        <translation>Key mapping</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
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
    <message>
        <source>登录前请先阅读《用户协议》及《隐私协议》并选择同意</source>
        <translation>Before signing in, read and accept the User Agreement and the Privacy Policy</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation>Enter your email address</translation>
    </message>
</context>
<context>
    <name>LoginWindowNew</name>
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
    <name>MainTrayExit</name>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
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
        <source>显示主面板</source>
        <translation>Show main window</translation>
    </message>
    <message>
        <source>是否退出 %1 ?</source>
        <translation>Quit %1?</translation>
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
        <source>修改分组成功</source>
        <translation>Group changed</translation>
    </message>
    <message>
        <source>复制成功</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>没有可删除的过期设备</source>
        <translation>No expired devices to delete</translation>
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
    <message>
        <source>Invalid partial download response</source>
        <translation>The server sent an invalid partial download. Please try again</translation>
    </message>
    <message>
        <source>Download incomplete (file size mismatch)</source>
        <translation>The download is incomplete. Please try again</translation>
    </message>
</context>
<context>
    <name>OperationScriptSettings</name>
    <message>
        <source>运行总时长必须大于 0。</source>
        <translation>The total run time must be above 0.</translation>
    </message>
    <message>
        <source>保存设置失败，请检查脚本后重试。</source>
        <translation>Could not save the settings. Check the script and try again.</translation>
    </message>
    <message>
        <source>运行设置</source>
        <translation>Run settings</translation>
    </message>
    <message>
        <source>运行方式</source>
        <translation>Run mode</translation>
    </message>
    <message>
        <source>循环运行</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>次</source>
        <translation>times</translation>
    </message>
    <message>
        <source>循环运行至手动停止</source>
        <translation>Repeat until stopped</translation>
    </message>
    <message>
        <source>循环运行总时长</source>
        <translation>Repeat for a total time</translation>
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
        <source>循环间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>运行速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>%1 倍速</source>
        <translation>%1x</translation>
    </message>
    <message>
        <source>点击位置随机微调</source>
        <translation>Vary tap positions slightly</translation>
    </message>
    <message>
        <source>总时长包含循环间隔，倍速仅影响录制的操作。</source>
        <translation>The total time includes intervals; the speed only affects recorded actions.</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save settings</translation>
    </message>
</context>
<context>
    <name>OperationScriptWindow</name>
    <message>
        <source>操作脚本</source>
        <translation>Scripts</translation>
    </message>
    <message>
        <source>本次没有录到操作。</source>
        <translation>Nothing was recorded.</translation>
    </message>
    <message>
        <source>操作录制 %1</source>
        <translation>Recording %1</translation>
    </message>
    <message>
        <source>录制保存失败，可重试保存。</source>
        <translation>Could not save the recording. You can retry.</translation>
    </message>
    <message>
        <source>已保存 %1。</source>
        <translation>Saved %1.</translation>
    </message>
    <message>
        <source>放弃本次录制？</source>
        <translation>Discard this recording?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>放弃</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>回放已停止。</source>
        <translation>Playback stopped.</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>等待连接</source>
        <translation>Waiting to connect</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>无法读取所选脚本。</source>
        <translation>Cannot read the selected script.</translation>
    </message>
    <message>
        <source>已在当前云机开始执行。</source>
        <translation>Running on this cloud phone.</translation>
    </message>
    <message>
        <source>无法开始，请检查连接或先停止当前录制或回放。</source>
        <translation>Cannot start. Check the connection, or stop the current recording or playback first.</translation>
    </message>
    <message>
        <source>时长 %1 秒&#x3000;·&#x3000;操作事件 %2 个</source>
        <translation>%1 s · %2 actions</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>重命名失败，请检查名称是否有效或已被使用。</source>
        <translation>Could not rename. The name may be invalid or already in use.</translation>
    </message>
    <message>
        <source>删除脚本</source>
        <translation>Delete script</translation>
    </message>
    <message>
        <source>删除「%1」？</source>
        <translation>Delete &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除脚本失败。</source>
        <translation>Could not delete the script.</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>重试保存</source>
        <translation>Retry saving</translation>
    </message>
    <message>
        <source>停止回放</source>
        <translation>Stop playback</translation>
    </message>
    <message>
        <source>按时间近到远</source>
        <translation>Newest first</translation>
    </message>
    <message>
        <source>按时间远到近</source>
        <translation>Oldest first</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>录制时间</source>
        <translation>Recorded</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>运行设置</source>
        <translation>Run settings</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>暂无脚本</source>
        <translation>No scripts yet</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>运行设置已保存，下次执行该脚本时生效。</source>
        <translation>Run settings saved. They apply the next time the script runs.</translation>
    </message>
</context>
<context>
    <name>OrvocloudLoginForm</name>
    <message>
        <source>智控全球云端</source>
        <translation>Your phones in the cloud, worldwide</translation>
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
        <translation>Sign in with Google</translation>
    </message>
    <message>
        <source>Facebook 登录</source>
        <translation>Sign in with Facebook</translation>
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
    <name>PadEventSync</name>
    <message>
        <source>从控连接中 %1/%2</source>
        <translation>Connecting followers %1/%2</translation>
    </message>
    <message>
        <source>从控未就绪</source>
        <translation>Followers not ready</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>操作中</source>
        <translation>Operating</translation>
    </message>
    <message>
        <source>同步中</source>
        <translation>Syncing</translation>
    </message>
</context>
<context>
    <name>PadScripts</name>
    <message>
        <source>等待云机连接超时，脚本已停止。</source>
        <translation>The cloud phone did not connect in time. The script stopped.</translation>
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
    <name>PadSidePanel</name>
    <message>
        <source>已复制到剪贴板</source>
        <translation>Copied to the clipboard</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>摄像头推流</source>
        <translation>Camera stream</translation>
    </message>
    <message>
        <source>无人直播推流</source>
        <translation>Video stream</translation>
    </message>
    <message>
        <source>未发现摄像头，无法开启</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>请在列表中选择要推流的视频文件</source>
        <translation>Select a video to stream from the list</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>全部视频(</source>
        <translation>All videos (</translation>
    </message>
    <message>
        <source>上传视频</source>
        <translation>Upload video</translation>
    </message>
    <message>
        <source>推流中</source>
        <translation>Streaming</translation>
    </message>
    <message>
        <source>开启推流</source>
        <translation>Start streaming</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>连接命令</source>
        <translation>Connect command</translation>
    </message>
    <message>
        <source>连接密钥</source>
        <translation>Connect key</translation>
    </message>
    <message>
        <source>ADB地址</source>
        <translation>ADB address</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>ADB过期时间</source>
        <translation>ADB expires</translation>
    </message>
    <message>
        <source>开启ADB</source>
        <translation>Enable ADB</translation>
    </message>
</context>
<context>
    <name>PadTools</name>
    <message>
        <source>使用系统默认麦克风</source>
        <translation>Use the default microphone</translation>
    </message>
    <message>
        <source>未开启</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>选择上传文件</source>
        <translation>Choose files to upload</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>选择安装应用</source>
        <translation>Choose an app to install</translation>
    </message>
    <message>
        <source>确定要重启云机？</source>
        <translation>Restart the cloud phone?</translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation>New device in one click</translation>
    </message>
    <message>
        <source>确定要重置云机？云机数据将被清空，请谨慎选择！</source>
        <translation>Reset the cloud phone? All of its data will be erased. Please be careful!</translation>
    </message>
    <message>
        <source>云空间不足，请先扩容</source>
        <translation>Not enough cloud storage. Please expand it first</translation>
    </message>
</context>
<context>
    <name>PadUploadList</name>
    <message>
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Calculating MD5...</source>
        <translation>Calculating MD5...</translation>
    </message>
    <message>
        <source>Checking file...</source>
        <translation>Checking file...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Uploading...</translation>
    </message>
    <message>
        <source>Finalizing...</source>
        <translation>Finalizing...</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Fast Uploaded</source>
        <translation>Fast Uploaded</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>PadVideoLevelSyncDialog</name>
    <message>
        <source>当前窗口已切换为“%1”。是否将相同清晰度应用到其他已打开的云机窗口？
本次调整不会更改设置中的默认清晰度。</source>
        <translation>This window now uses &quot;%1&quot;. Apply the same quality to the other open cloud phone windows?
The default quality in the settings stays as it is.</translation>
    </message>
    <message>
        <source>同步清晰度</source>
        <translation>Sync quality</translation>
    </message>
    <message>
        <source>仅当前窗口</source>
        <translation>This window only</translation>
    </message>
    <message>
        <source>同步其他窗口</source>
        <translation>All windows</translation>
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
    <message>
        <source>摄像头和麦克风使用中</source>
        <translation>Camera and microphone in use</translation>
    </message>
    <message>
        <source>摄像头使用中</source>
        <translation>Camera in use</translation>
    </message>
    <message>
        <source>麦克风使用中</source>
        <translation>Microphone in use</translation>
    </message>
    <message>
        <source>上一台</source>
        <translation>Previous device</translation>
    </message>
    <message>
        <source>下一台</source>
        <translation>Next device</translation>
    </message>
    <message>
        <source>隐藏工具栏</source>
        <translation>Hide toolbar</translation>
    </message>
    <message>
        <source>选择上传视频</source>
        <translation>Choose a video to upload</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>显示工具栏</source>
        <translation>Show toolbar</translation>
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
        <source>请先结束当前脚本，再切换云机。</source>
        <translation>Stop the current script before switching cloud phones.</translation>
    </message>
    <message>
        <source>没有更多云机了</source>
        <translation>No more cloud phones</translation>
    </message>
    <message>
        <source>正在切换云机...</source>
        <translation>Switching cloud phone...</translation>
    </message>
    <message>
        <source>关闭云机窗口？</source>
        <translation>Close the cloud phone window?</translation>
    </message>
    <message>
        <source>关闭此窗口将停止这台云机的脚本，未保存的录制将丢失。</source>
        <translation>Closing this window stops this phone&apos;s script; an unsaved recording is lost.</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>截图已保存到 %1</source>
        <translation>Screenshot saved to %1</translation>
    </message>
</context>
<context>
    <name>PowerOffPopup</name>
    <message>
        <source>请求失败</source>
        <translation>Request failed</translation>
    </message>
    <message>
        <source>关机成功，已停止计费。7天内未再次使用，设备将自动删除。</source>
        <translation>Powered off and billing stopped. The device is deleted if not used again within 7 days.</translation>
    </message>
    <message>
        <source>操作成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>关机确认</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>请选择关机后环境处理方式：</source>
        <translation>What should happen to the environment after power-off?</translation>
    </message>
    <message>
        <source>已选择 %1 台设备</source>
        <translation>%1 devices selected</translation>
    </message>
    <message>
        <source>保留环境（免费7天）</source>
        <translation>Keep environment (7 days free)</translation>
    </message>
    <message>
        <source>环境完整保存，7天后按0.2美元/周计费；余额不足时自动释放，数据无法恢复。</source>
        <translation>Everything is kept; after 7 days it costs $0.20 a week. Without enough balance it is released and the data is lost.</translation>
    </message>
    <message>
        <source>无需保留，立即释放</source>
        <translation>Release now</translation>
    </message>
    <message>
        <source>关机将销毁全部环境数据，不可找回。</source>
        <translation>Powering off destroys all environment data for good.</translation>
    </message>
    <message>
        <source>环境释放后，所有文件与配置将永久清除！</source>
        <translation>Once released, all files and settings are erased for good!</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保留环境</source>
        <translation>Keep environment</translation>
    </message>
    <message>
        <source>无需保留</source>
        <translation>Release</translation>
    </message>
</context>
<context>
    <name>PowerOnConfirmPopup</name>
    <message>
        <source>请求失败</source>
        <translation>Request failed</translation>
    </message>
    <message>
        <source>开机中，请稍等……</source>
        <translation>Powering on, please wait…</translation>
    </message>
    <message>
        <source>确认开机</source>
        <translation>Power on</translation>
    </message>
    <message>
        <source>已选择 %1 台设备</source>
        <translation>%1 devices selected</translation>
    </message>
    <message>
        <source>确认后将还原本机环境并开始计费，请确保余额充足。</source>
        <translation>This restores the environment and starts billing. Make sure your balance is sufficient.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PromoTabs</name>
    <message>
        <source>场景介绍</source>
        <translation>Use cases</translation>
    </message>
    <message>
        <source>快速入门</source>
        <translation>Quick start</translation>
    </message>
</context>
<context>
    <name>PromoTiles</name>
    <message>
        <source>多账号在线</source>
        <translation>Many accounts online</translation>
    </message>
    <message>
        <source>自动化托管</source>
        <translation>Automation</translation>
    </message>
    <message>
        <source>超高清流畅</source>
        <translation>Ultra HD, smooth</translation>
    </message>
    <message>
        <source>全球低延迟</source>
        <translation>Low latency worldwide</translation>
    </message>
    <message>
        <source>步骤 1</source>
        <translation>Step 1</translation>
    </message>
    <message>
        <source>按需选购</source>
        <translation>Buy what you need</translation>
    </message>
    <message>
        <source>步骤 2</source>
        <translation>Step 2</translation>
    </message>
    <message>
        <source>开箱即用</source>
        <translation>Ready to use</translation>
    </message>
    <message>
        <source>步骤 3</source>
        <translation>Step 3</translation>
    </message>
    <message>
        <source>群控技巧</source>
        <translation>Group control tips</translation>
    </message>
    <message>
        <source>步骤 4</source>
        <translation>Step 4</translation>
    </message>
    <message>
        <source>批量管理</source>
        <translation>Batch management</translation>
    </message>
</context>
<context>
    <name>PromoVideoView</name>
    <message>
        <source>超高游戏挂机体验</source>
        <translation>Great for idle gaming</translation>
    </message>
    <message>
        <source>随时随地远程操控你的云手机</source>
        <translation>Control your cloud phone from anywhere</translation>
    </message>
    <message>
        <source>立即购买云机</source>
        <translation>Buy a cloud phone</translation>
    </message>
</context>
<context>
    <name>PurchaseProxyCard</name>
    <message>
        <source>代理IP能为您做什么？</source>
        <translation>What can a proxy IP do for you?</translation>
    </message>
    <message>
        <source>避免平台风控，稳定高效运行</source>
        <translation>Avoid platform risk checks and run reliably</translation>
    </message>
    <message>
        <source>代理IP</source>
        <translation>Proxy IP</translation>
    </message>
    <message>
        <source>强烈推荐</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>低至</source>
        <translation>From</translation>
    </message>
    <message>
        <source>天</source>
        <translation>d </translation>
    </message>
    <message>
        <source>全球领先的高级质量代理提供商</source>
        <translation>A leading premium proxy provider</translation>
    </message>
    <message>
        <source>防关联防切换</source>
        <translation>No linking, no switching</translation>
    </message>
    <message>
        <source>避免平台风控</source>
        <translation>Avoid risk checks</translation>
    </message>
    <message>
        <source>稳定高效运行</source>
        <translation>Runs reliably</translation>
    </message>
    <message>
        <source>选择代理方案:</source>
        <translation>Choose a proxy plan:</translation>
    </message>
    <message>
        <source>立即购买</source>
        <translation>Buy now</translation>
    </message>
    <message>
        <source>已有IP，自行绑定 &gt;</source>
        <translation>I have an IP, bind it &gt;</translation>
    </message>
    <message>
        <source>暂不配置，直接进入云机</source>
        <translation>Skip and open the cloud phone</translation>
    </message>
</context>
<context>
    <name>PurchaseSuccessPopup</name>
    <message>
        <source>静态ISP住宅</source>
        <translation>Static ISP residential</translation>
    </message>
    <message>
        <source>独享固定 IP · 最稳</source>
        <translation>Dedicated fixed IP · most stable</translation>
    </message>
    <message>
        <source>动态住宅IP</source>
        <translation>Rotating residential IP</translation>
    </message>
    <message>
        <source>按流量轮换 · 更省</source>
        <translation>Rotates by traffic · cheaper</translation>
    </message>
    <message>
        <source>移动IP</source>
        <translation>Mobile IP</translation>
    </message>
    <message>
        <source>运营商原生 · 更真</source>
        <translation>Native carrier IP · more authentic</translation>
    </message>
    <message>
        <source>云号码</source>
        <translation>Cloud Number</translation>
    </message>
    <message>
        <source>真实手机号注册/绑定各平台账号</source>
        <translation>Real phone numbers to sign up or bind accounts</translation>
    </message>
    <message>
        <source>个</source>
        <translation>each</translation>
    </message>
    <message>
        <source>短信接码</source>
        <translation>SMS codes</translation>
    </message>
    <message>
        <source>主流平台验证码秒级接收，按条计费</source>
        <translation>Receive codes of major platforms in seconds, billed per message</translation>
    </message>
    <message>
        <source>热门</source>
        <translation>Popular</translation>
    </message>
    <message>
        <source>条起</source>
        <translation>message</translation>
    </message>
    <message>
        <source>AIGC 套件</source>
        <translation>AIGC suite</translation>
    </message>
    <message>
        <source>AI 文案、图像、视频批量生成，内容一站式产出</source>
        <translation>Batch-generate copy, images and videos with AI</translation>
    </message>
    <message>
        <source>新用户赠%1积分</source>
        <translation>%1 points for new users</translation>
    </message>
    <message>
        <source>积分</source>
        <translation> points</translation>
    </message>
    <message>
        <source>社媒账号</source>
        <translation>Social accounts</translation>
    </message>
    <message>
        <source>TikTok / WhatsApp / Instagram 成品号，开箱即用</source>
        <translation>Ready-made TikTok / WhatsApp / Instagram accounts</translation>
    </message>
    <message>
        <source>低至</source>
        <translation>From</translation>
    </message>
    <message>
        <source>初始化完成</source>
        <translation>Setup complete</translation>
    </message>
    <message>
        <source>初始化中</source>
        <translation>Initializing</translation>
    </message>
    <message>
        <source>支付成功</source>
        <translation>Payment successful</translation>
    </message>
    <message>
        <source>云机: %1台 (%2)</source>
        <translation>Cloud phones: %1 (%2)</translation>
    </message>
    <message>
        <source>更多业务，按需前往</source>
        <translation>More services</translation>
    </message>
    <message>
        <source>点击跳转对应业务</source>
        <translation>Click to open the service</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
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
    <name>RelayPopup</name>
    <message>
        <source>生成接力链接失败</source>
        <translation>Could not create the handoff link</translation>
    </message>
    <message>
        <source>接力</source>
        <translation>Handoff</translation>
    </message>
    <message>
        <source>用手机扫描下方二维码，即可在手机上接力操控本云机</source>
        <translation>Scan the QR code with your phone to continue controlling this cloud phone there</translation>
    </message>
    <message>
        <source>正在生成接力二维码…</source>
        <translation>Creating the QR code…</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>链接有效时长2小时，超过后会自动关闭接力。</source>
        <translation>The link is valid for 2 hours; the handoff then ends.</translation>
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
    <name>ResolutionPopup</name>
    <message>
        <source>修改分辨率</source>
        <translation>Change resolution</translation>
    </message>
    <message>
        <source>高端真机分辨率调整可能触发风控或导致界面适配异常,请谨慎操作。</source>
        <translation>Changing the resolution of a high-end real device may trigger risk checks or break layouts. Please be careful.</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Please select</translation>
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
    <name>RewardPopup</name>
    <message>
        <source>正在初始化...</source>
        <translation>Initializing...</translation>
    </message>
    <message>
        <source>你还有</source>
        <translation>You have</translation>
    </message>
    <message>
        <source>小时</source>
        <translation>hours</translation>
    </message>
    <message>
        <source>可领取</source>
        <translation>to claim</translation>
    </message>
    <message>
        <source>立即领取</source>
        <translation>Claim now</translation>
    </message>
</context>
<context>
    <name>ScriptRecordingBar</name>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>结束播放</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>结束录制</source>
        <translation>Stop</translation>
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
    <name>SettingsSyncCard</name>
    <message>
        <source>同步操作设置</source>
        <translation>Sync control</translation>
    </message>
    <message>
        <source>同步方式:</source>
        <translation>Sync mode:</translation>
    </message>
    <message>
        <source>手动选择主控设备</source>
        <translation>Choose the master device manually</translation>
    </message>
    <message>
        <source>自动选择主控设备</source>
        <translation>Choose the master device automatically</translation>
    </message>
    <message>
        <source>同步操作窗口设置:</source>
        <translation>Sync windows:</translation>
    </message>
    <message>
        <source>开启同步操作时，自动关闭其他云机窗口</source>
        <translation>Close other cloud phone windows when sync starts</translation>
    </message>
    <message>
        <source>同步操作时，关闭主控设备自动退出同步操作状态</source>
        <translation>Closing the master device ends sync</translation>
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
        <translation>Two-factor (2FA):</translation>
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
        <translation>List streaming:</translation>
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
        <translation>Small streams:</translation>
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
        <translation>On closing:</translation>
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
        <translation>Cloud screenshot</translation>
    </message>
</context>
<context>
    <name>ShareCalendarPopup</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>SharePopup</name>
    <message>
        <source>点击开启生成分享链接</source>
        <translation>Turn on to create a share link</translation>
    </message>
    <message>
        <source>云机分享</source>
        <translation>Share cloud phone</translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation>Copied to the clipboard</translation>
    </message>
    <message>
        <source>规则：</source>
        <translation>Rules: </translation>
    </message>
    <message>
        <source>1.开启状态下只要不关闭云机窗囗，可通过链接一直操控云手机。</source>
        <translation>1. While on and the window stays open, the link controls the cloud phone.</translation>
    </message>
    <message>
        <source>2.链接有效时长72小时，超过后会自动关闭分享</source>
        <translation>2. The link is valid for 72 hours; sharing then ends</translation>
    </message>
    <message>
        <source>分享状态</source>
        <translation>Sharing status</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On</translation>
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
    <name>TaskProgress</name>
    <message>
        <source>任务详情</source>
        <translation>Task details</translation>
    </message>
    <message>
        <source>批量更配</source>
        <translation>Upgrade configuration</translation>
    </message>
    <message>
        <source>激活码</source>
        <translation>Activation codes</translation>
    </message>
    <message>
        <source>批量换区</source>
        <translation>Change region</translation>
    </message>
    <message>
        <source>云机备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>云机克隆</source>
        <translation>Clone</translation>
    </message>
    <message>
        <source>激活码续费</source>
        <translation>Renew with code</translation>
    </message>
    <message>
        <source>云机到云机克隆</source>
        <translation>Phone-to-phone clone</translation>
    </message>
    <message>
        <source>定时重启</source>
        <translation>Scheduled restart</translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation>SIM card</translation>
    </message>
    <message>
        <source>定时关机</source>
        <translation>Scheduled power-off</translation>
    </message>
    <message>
        <source>升级镜像</source>
        <translation>Upgrade image</translation>
    </message>
    <message>
        <source>云盘文件传输</source>
        <translation>Cloud drive transfer</translation>
    </message>
    <message>
        <source>未知任务</source>
        <translation>Unknown task</translation>
    </message>
</context>
<context>
    <name>TaskProgressCards</name>
    <message>
        <source>一键清空</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>查看详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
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
    <name>ThreatCleanupNotice</name>
    <message>
        <source>Cleanup complete</source>
        <translation>Cleanup complete</translation>
    </message>
    <message>
        <source>Checking cleanup results…</source>
        <translation>Checking cleanup results…</translation>
    </message>
    <message>
        <source>Cleaning…</source>
        <translation>Cleaning…</translation>
    </message>
    <message>
        <source>Cleanup recommended</source>
        <translation>Cleanup recommended</translation>
    </message>
    <message>
        <source>Cleanup not completed</source>
        <translation>Cleanup not completed</translation>
    </message>
    <message>
        <source>Waiting for administrator approval or cleaning. You can keep using the app.</source>
        <translation>Waiting for administrator approval or cleaning. You can keep using the app.</translation>
    </message>
    <message>
        <source>Cleanup finished. Checking the results…</source>
        <translation>Cleanup finished. Checking the results…</translation>
    </message>
    <message>
        <source>Administrator approval was cancelled. Cleanup is not yet confirmed.</source>
        <translation>Administrator approval was canceled. Cleanup is not yet confirmed.</translation>
    </message>
    <message>
        <source>Administrator cleanup could not finish. Please retry.</source>
        <translation>Administrator cleanup could not finish. Please retry.</translation>
    </message>
    <message>
        <source>Cleanup is not complete. Close other client instances and retry.</source>
        <translation>Cleanup is not complete. Close other client instances and retry.</translation>
    </message>
    <message>
        <source>Cleanup ran, but some checks could not finish. Removal is not yet confirmed.</source>
        <translation>Cleanup ran, but some checks could not finish. Removal is not yet confirmed.</translation>
    </message>
    <message>
        <source>Cleanup and follow-up checks passed.</source>
        <translation>Cleanup and follow-up checks passed.</translation>
    </message>
    <message>
        <source>Unexpected files may affect normal operation. Cleanup is recommended.</source>
        <translation>Unexpected files may affect normal operation. Cleanup is recommended.</translation>
    </message>
    <message>
        <source>Click Clean now. If Windows asks for permission, choose Yes.</source>
        <translation>Click Clean now. If Windows asks for permission, choose Yes.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Please wait…</source>
        <translation>Please wait…</translation>
    </message>
    <message>
        <source>Clean now</source>
        <translation>Clean now</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Try again</translation>
    </message>
</context>
<context>
    <name>ThreatCleanupWindow</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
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
        <source>剪贴板</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>操作脚本</source>
        <translation>Scripts</translation>
    </message>
    <message>
        <source>导入文件</source>
        <translation>Import files</translation>
    </message>
    <message>
        <source>安装app</source>
        <translation>Install app</translation>
    </message>
    <message>
        <source>直播</source>
        <translation>Live stream</translation>
    </message>
    <message>
        <source>按键映射</source>
        <translation>Key mapping</translation>
    </message>
    <message>
        <source>换机</source>
        <translation>Replace device</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>Factory reset</translation>
    </message>
    <message>
        <source>分享</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>接力</source>
        <translation>Handoff</translation>
    </message>
    <message>
        <source>云机截图</source>
        <translation>Cloud screenshot</translation>
    </message>
    <message>
        <source>本地截图</source>
        <translation>Local screenshot</translation>
    </message>
    <message>
        <source>截图目录</source>
        <translation>Screenshot folder</translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation>New device in one click</translation>
    </message>
    <message>
        <source>ADB</source>
        <translation>ADB</translation>
    </message>
    <message>
        <source>吹一吹</source>
        <translation>Blow</translation>
    </message>
    <message>
        <source>摇一摇</source>
        <translation>Shake</translation>
    </message>
    <message>
        <source>导航栏</source>
        <translation>Navigation bar</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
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
    <name>UpgradePopup</name>
    <message>
        <source>更新包下载失败，请检查网络后重试</source>
        <translation>The update could not be downloaded. Check the network and try again</translation>
    </message>
    <message>
        <source>未获取到有效的更新地址</source>
        <translation>No valid update address</translation>
    </message>
    <message>
        <source>更新包未通过安全验证，已阻止安装，请重新下载</source>
        <translation>The update failed its security check and was blocked. Please download it again</translation>
    </message>
    <message>
        <source>更新已准备就绪</source>
        <translation>Update ready</translation>
    </message>
    <message>
        <source>正在下载更新</source>
        <translation>Downloading update</translation>
    </message>
    <message>
        <source>正在验证更新包</source>
        <translation>Verifying update</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>更新包验证失败</source>
        <translation>Verification failed</translation>
    </message>
    <message>
        <source>下载完成，正在启动安装程序</source>
        <translation>Downloaded. Starting the installer</translation>
    </message>
    <message>
        <source>下载已停止</source>
        <translation>Download stopped</translation>
    </message>
    <message>
        <source>这是一个重要更新，需要安装后才能继续使用</source>
        <translation>This is an important update; install it to continue</translation>
    </message>
    <message>
        <source>建议升级到最新版本，以获得更好的使用体验</source>
        <translation>Update to the latest version for a better experience</translation>
    </message>
    <message>
        <source>已下载 %1 / %2</source>
        <translation>Downloaded %1 / %2</translation>
    </message>
    <message>
        <source>已下载 %1</source>
        <translation>Downloaded %1</translation>
    </message>
    <message>
        <source>正在检查更新包的完整性与安全性，请稍候</source>
        <translation>Checking the update&apos;s integrity and security, please wait</translation>
    </message>
    <message>
        <source>安装程序启动后，当前应用将自动退出</source>
        <translation>The app closes when the installer starts</translation>
    </message>
    <message>
        <source>已保留下载进度，可点击继续下载</source>
        <translation>Progress is kept; click to resume</translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation>New version available</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>必须更新</source>
        <translation>Required</translation>
    </message>
    <message>
        <source>更新内容</source>
        <translation>What&apos;s new</translation>
    </message>
    <message>
        <source>本次更新包含体验优化与问题修复</source>
        <translation>Improvements and bug fixes</translation>
    </message>
    <message>
        <source>下次再说</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>正在停止…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>停止并退出</source>
        <translation>Stop and quit</translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation>Stop download</translation>
    </message>
    <message>
        <source>继续下载</source>
        <translation>Resume download</translation>
    </message>
    <message>
        <source>重试下载</source>
        <translation>Retry download</translation>
    </message>
    <message>
        <source>立即下载</source>
        <translation>Download now</translation>
    </message>
</context>
<context>
    <name>UploadManager</name>
    <message>
        <source>%1 Error: %2</source>
        <translation>%1 error: %2</translation>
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
