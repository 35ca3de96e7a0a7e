<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ActivityPopup</name>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
</context>
<context>
    <name>AdvancedFilter</name>
    <message>
        <source>设备分组</source>
        <translation>设备分组</translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>国家地区</source>
        <translation>国家地区</translation>
    </message>
    <message>
        <source>商品型号</source>
        <translation>商品型号</translation>
    </message>
    <message>
        <source>安卓版本</source>
        <translation>安卓版本</translation>
    </message>
    <message>
        <source>云机状态</source>
        <translation>云机状态</translation>
    </message>
    <message>
        <source>代理状态</source>
        <translation>代理状态</translation>
    </message>
    <message>
        <source>未配置代理</source>
        <translation>未配置代理</translation>
    </message>
    <message>
        <source>已配置代理</source>
        <translation>已配置代理</translation>
    </message>
    <message>
        <source>授权状态</source>
        <translation>授权状态</translation>
    </message>
    <message>
        <source>分享状态</source>
        <translation>分享状态</translation>
    </message>
    <message>
        <source>分享中</source>
        <translation>分享中</translation>
    </message>
    <message>
        <source>未分享</source>
        <translation>未分享</translation>
    </message>
    <message>
        <source>使用镜像</source>
        <translation>使用镜像</translation>
    </message>
    <message>
        <source>计时设备状态</source>
        <translation>计时设备状态</translation>
    </message>
    <message>
        <source>开机</source>
        <translation>开机</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>关机</translation>
    </message>
    <message>
        <source>剩余时长</source>
        <translation>剩余时长</translation>
    </message>
    <message>
        <source>剩余7天</source>
        <translation>剩余7天</translation>
    </message>
    <message>
        <source>剩余3天</source>
        <translation>剩余3天</translation>
    </message>
    <message>
        <source>剩余1天</source>
        <translation>剩余1天</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>已过期</translation>
    </message>
    <message>
        <source>有无备注</source>
        <translation>有无备注</translation>
    </message>
    <message>
        <source>有备注</source>
        <translation>有备注</translation>
    </message>
    <message>
        <source>无备注</source>
        <translation>无备注</translation>
    </message>
</context>
<context>
    <name>AdvancedFilterPopup</name>
    <message>
        <source>搜索分类</source>
        <translation>搜索分类</translation>
    </message>
    <message>
        <source>搜索选项</source>
        <translation>搜索选项</translation>
    </message>
    <message>
        <source>暂无可选项</source>
        <translation>暂无可选项</translation>
    </message>
    <message>
        <source>暂无选择</source>
        <translation>暂无选择</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>AppUtils</name>
    <message>
        <source>天</source>
        <translation>天</translation>
    </message>
    <message>
        <source>时</source>
        <translation>时</translation>
    </message>
    <message>
        <source>分</source>
        <translation>分</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>时间无效</source>
        <translation>时间无效</translation>
    </message>
    <message>
        <source>云机已过期</source>
        <translation>云机已过期</translation>
    </message>
    <message>
        <source>已关机</source>
        <translation>已关机</translation>
    </message>
</context>
<context>
    <name>AutomationTemplatePopup</name>
    <message>
        <source>全部</source>
        <translation type="unfinished">全部</translation>
    </message>
    <message>
        <source>加载官方模板列表失败，请检查网络或自动化服务。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>模板 #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动化</source>
        <translation type="unfinished">自动化</translation>
    </message>
    <message>
        <source>模板名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有找到符合条件的模板</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatchMenuPopup</name>
    <message>
        <source>自动化</source>
        <translation type="unfinished">自动化</translation>
    </message>
    <message>
        <source>批量安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量启动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程保活</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程隐藏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启ROOT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭ROOT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备转移</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止计费</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启计费</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制设备ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量定时重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重置设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更换配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量换区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分组管理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重命名/备注</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改分辨率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>克隆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言时区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出代理IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADB命令</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启ADB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭ADB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>变更机型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用操作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>授权/转移</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>计时管理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统/网络</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开发者</source>
        <translation type="unfinished">开发者</translation>
    </message>
</context>
<context>
    <name>CaptchaPopup</name>
    <message>
        <source>验证码</source>
        <translation>验证码</translation>
    </message>
</context>
<context>
    <name>ChangeGroupPopup</name>
    <message>
        <source>请求异常，请稍后再试</source>
        <translation>请求异常，请稍后再试</translation>
    </message>
    <message>
        <source>请选择云机</source>
        <translation>请选择云机</translation>
    </message>
    <message>
        <source>请选择分组</source>
        <translation>请选择分组</translation>
    </message>
    <message>
        <source>请输入新分组名称前缀</source>
        <translation>请输入新分组名称前缀</translation>
    </message>
    <message>
        <source>前缀过长，分组名称最多15个字符（当前序号长度%1位）</source>
        <translation>前缀过长，分组名称最多15个字符（当前序号长度%1位）</translation>
    </message>
    <message>
        <source>请输入每组设备数量</source>
        <translation>请输入每组设备数量</translation>
    </message>
    <message>
        <source>请输入分组数量</source>
        <translation>请输入分组数量</translation>
    </message>
    <message>
        <source>分组数量不能大于已选设备数（%1）</source>
        <translation>分组数量不能大于已选设备数（%1）</translation>
    </message>
    <message>
        <source>设置分组</source>
        <translation>设置分组</translation>
    </message>
    <message>
        <source>分组调整仅影响你在当前团队中的设备列表。</source>
        <translation>分组调整仅影响你在当前团队中的设备列表。</translation>
    </message>
    <message>
        <source>分组操作方式</source>
        <translation>分组操作方式</translation>
    </message>
    <message>
        <source>加入已有分组</source>
        <translation>加入已有分组</translation>
    </message>
    <message>
        <source>新建分组并加入</source>
        <translation>新建分组并加入</translation>
    </message>
    <message>
        <source>恢复团队默认分类</source>
        <translation>恢复团队默认分类</translation>
    </message>
    <message>
        <source>选择分组</source>
        <translation>选择分组</translation>
    </message>
    <message>
        <source>新分组名称前缀</source>
        <translation>新分组名称前缀</translation>
    </message>
    <message>
        <source>例如：业务组、客服组</source>
        <translation>例如：业务组、客服组</translation>
    </message>
    <message>
        <source>均分方式</source>
        <translation>均分方式</translation>
    </message>
    <message>
        <source>每组放多少台</source>
        <translation>每组放多少台</translation>
    </message>
    <message>
        <source>一共分几组</source>
        <translation>一共分几组</translation>
    </message>
    <message>
        <source>每组设备数量</source>
        <translation>每组设备数量</translation>
    </message>
    <message>
        <source>分组数量</source>
        <translation>分组数量</translation>
    </message>
    <message>
        <source>已选设备 %1 台，预计新建 %2 个分组</source>
        <translation>已选设备 %1 台，预计新建 %2 个分组</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>ChangeSimInfoPopup</name>
    <message>
        <source>请求失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>国家地区</source>
        <translation type="unfinished">国家地区</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运营商</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished">确定</translation>
    </message>
</context>
<context>
    <name>CheckInPopup</name>
    <message>
        <source>签到有礼</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>今日签到可领取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>稍后再去</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即签到</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ClipboardWindow</name>
    <message>
        <source>剪贴板</source>
        <translation type="unfinished">剪贴板</translation>
    </message>
    <message>
        <source>当前行数：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在粘贴中...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>粘贴到云机中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>粘贴规则 以换行符作为分隔</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备数量：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直接粘贴</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按顺序依次粘贴</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContactEntries</name>
    <message>
        <source>在线客服</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QQ群</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContactWindow</name>
    <message>
        <source>联系客服</source>
        <translation type="unfinished">联系客服</translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在线客服</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeleteExpiredDialog</name>
    <message>
        <source>确认删除设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前设备存在历史数据，删除后历史数据将全部清空无法恢复，确认删除吗？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>确认删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键删除所有已过期设备 (%1台)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceCard</name>
    <message>
        <source>已关机</source>
        <translation>已关机</translation>
    </message>
    <message>
        <source>初始化中</source>
        <translation>初始化中</translation>
    </message>
    <message>
        <source>授权中</source>
        <translation>授权中</translation>
    </message>
    <message>
        <source>续费</source>
        <translation>续费</translation>
    </message>
</context>
<context>
    <name>DeviceContextMenu</name>
    <message>
        <source>移动分组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动化</source>
        <translation type="unfinished">自动化</translation>
    </message>
    <message>
        <source>重命名/备注</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启</source>
        <translation type="unfinished">重启</translation>
    </message>
    <message>
        <source>更新系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言/时区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编辑云机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>续费</source>
        <translation type="unfinished">续费</translation>
    </message>
    <message>
        <source>重置</source>
        <translation type="unfinished">重置</translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更换配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启计费</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止计费</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>克隆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更换地区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剩余：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>换机(%1/500)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceIpExport</name>
    <message>
        <source>Please select a device</source>
        <translation>请选择设备</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>设备ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>Remarks</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>代理</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>地区</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>账号</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Failed to export IP information. Please try again.</source>
        <translation>导出IP信息失败，请重试</translation>
    </message>
    <message>
        <source>Export successful</source>
        <translation>导出成功</translation>
    </message>
    <message>
        <source>Export IP information</source>
        <translation>导出IP信息</translation>
    </message>
    <message>
        <source>已保存到 %1</source>
        <translation>已保存到 %1</translation>
    </message>
</context>
<context>
    <name>DeviceListLoader</name>
    <message>
        <source>状态</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>包月设备</source>
        <translation>包月设备</translation>
    </message>
    <message>
        <source>计时设备</source>
        <translation>计时设备</translation>
    </message>
    <message>
        <source>魔盒设备</source>
        <translation>魔盒设备</translation>
    </message>
    <message>
        <source>其它</source>
        <translation>其它</translation>
    </message>
    <message>
        <source>已授权</source>
        <translation>已授权</translation>
    </message>
    <message>
        <source>被授权</source>
        <translation>被授权</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>未授权</translation>
    </message>
    <message>
        <source>游戏挂机专用机</source>
        <translation>游戏挂机专用机</translation>
    </message>
    <message>
        <source>高端真机</source>
        <translation>高端真机</translation>
    </message>
    <message>
        <source>请求异常，请稍后再试</source>
        <translation>请求异常，请稍后再试</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>加载中</source>
        <translation>加载中</translation>
    </message>
    <message>
        <source>截图中</source>
        <translation>截图中</translation>
    </message>
    <message>
        <source>重启中</source>
        <translation>重启中</translation>
    </message>
    <message>
        <source>重置中</source>
        <translation>重置中</translation>
    </message>
    <message>
        <source>重启失败</source>
        <translation>重启失败</translation>
    </message>
    <message>
        <source>重置失败</source>
        <translation>重置失败</translation>
    </message>
    <message>
        <source>维护中</source>
        <translation>维护中</translation>
    </message>
    <message>
        <source>镜像升级中</source>
        <translation>镜像升级中</translation>
    </message>
    <message>
        <source>迁移失败</source>
        <translation>迁移失败</translation>
    </message>
    <message>
        <source>迁移中</source>
        <translation>迁移中</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>更配中</source>
        <translation>更配中</translation>
    </message>
    <message>
        <source>禁用中</source>
        <translation>禁用中</translation>
    </message>
    <message>
        <source>换配中</source>
        <translation>换配中</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>异常</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>初始化</translation>
    </message>
    <message>
        <source>一键新机中</source>
        <translation>一键新机中</translation>
    </message>
    <message>
        <source>执行任务中</source>
        <translation>执行任务中</translation>
    </message>
    <message>
        <source>待机中</source>
        <translation>待机中</translation>
    </message>
    <message>
        <source>数据备份中</source>
        <translation>数据备份中</translation>
    </message>
    <message>
        <source>数据还原中</source>
        <translation>数据还原中</translation>
    </message>
</context>
<context>
    <name>DeviceListSnapshot</name>
    <message>
        <source>Unable to load cloud devices</source>
        <translation>无法加载云机</translation>
    </message>
</context>
<context>
    <name>DeviceListTable</name>
    <message>
        <source>已关机</source>
        <translation>已关机</translation>
    </message>
    <message>
        <source>初始化中</source>
        <translation>初始化中</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>打开窗口</source>
        <translation>打开窗口</translation>
    </message>
</context>
<context>
    <name>DeviceOperations</name>
    <message>
        <source>分辨率修改成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备ID为空</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation type="unfinished">系统提示</translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished">确定</translation>
    </message>
    <message>
        <source>开机提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机今日已消费$1.00，感谢您的支持！
今日继续使用将完全免费，无需额外付费。
请注意，我们的服务按照 UTC+0 时区为准。
如有疑问，请随时联系客服，祝您使用愉快~</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要重启云机？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要重置云机？云机数据将被清空，请谨慎选择！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除设备云机数据将被清空，请谨慎删除！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含魔盒设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要开启ADB？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要关闭ADB？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>该功能暂未实现</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要重启云机吗！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言/时区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编辑云机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>克隆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>至少选择2台云机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>至少选择1台云机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含关机设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含异常设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含包月设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含已开机设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含计时设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机启动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程隐藏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量定时重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程保活</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键ROOT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消ROOT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言时区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备转移</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>变更机型</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DevicePage</name>
    <message>
        <source>正在同步操作中，请先关闭同步操作</source>
        <translation>正在同步操作中，请先关闭同步操作</translation>
    </message>
    <message>
        <source>切换码率需要重启客户端，是否继续？</source>
        <translation>切换码率需要重启客户端，是否继续？</translation>
    </message>
    <message>
        <source>切换画面呈现模式需要重启客户端，是否继续？</source>
        <translation>切换画面呈现模式需要重启客户端，是否继续？</translation>
    </message>
    <message>
        <source>选择云手机数量</source>
        <translation>选择云手机数量</translation>
    </message>
    <message>
        <source>请输入1至500的数字</source>
        <translation>请输入1至500的数字</translation>
    </message>
    <message>
        <source>您还未勾选云手机</source>
        <translation>您还未勾选云手机</translation>
    </message>
    <message>
        <source>没有可以反选的云手机</source>
        <translation>没有可以反选的云手机</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>反选</translation>
    </message>
    <message>
        <source>已开启框选模式，拖拽鼠标即可框选云机</source>
        <translation>已开启框选模式，拖拽鼠标即可框选云机</translation>
    </message>
    <message>
        <source>已关闭框选模式</source>
        <translation>已关闭框选模式</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>已选</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>取消选择</translation>
    </message>
    <message>
        <source>快捷筛选</source>
        <translation>快捷筛选</translation>
    </message>
    <message>
        <source>批量操作</source>
        <translation>批量操作</translation>
    </message>
    <message>
        <source>窗口操作</source>
        <translation>窗口操作</translation>
    </message>
    <message>
        <source>同步操作</source>
        <translation>同步操作</translation>
    </message>
    <message>
        <source>视图模式</source>
        <translation>视图模式</translation>
    </message>
    <message>
        <source>画面呈现</source>
        <translation>画面呈现</translation>
    </message>
    <message>
        <source>码率</source>
        <translation>码率</translation>
    </message>
    <message>
        <source>刷新间隔</source>
        <translation>刷新间隔</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>一键投屏</source>
        <translation>一键投屏</translation>
    </message>
    <message>
        <source>一键排序</source>
        <translation>一键排序</translation>
    </message>
    <message>
        <source>一键关闭</source>
        <translation>一键关闭</translation>
    </message>
    <message>
        <source>截图模式</source>
        <translation>截图模式</translation>
    </message>
    <message>
        <source>拉流模式</source>
        <translation>拉流模式</translation>
    </message>
    <message>
        <source>5秒</source>
        <translation>5秒</translation>
    </message>
    <message>
        <source>10秒</source>
        <translation>10秒</translation>
    </message>
    <message>
        <source>20秒</source>
        <translation>20秒</translation>
    </message>
    <message>
        <source>30秒</source>
        <translation>30秒</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>没有找到符合条件的云机</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DevicePageRoutes</name>
    <message>
        <source>分组名称为1至15个字符</source>
        <translation>分组名称为1至15个字符</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>投屏超过10个可能导致程序卡顿</source>
        <translation>投屏超过10个可能导致程序卡顿</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>云机播放窗口已打开，请先关闭后同步操作</source>
        <translation>云机播放窗口已打开，请先关闭后同步操作</translation>
    </message>
    <message>
        <source>是否要关闭同步操作模式</source>
        <translation>是否要关闭同步操作模式</translation>
    </message>
</context>
<context>
    <name>DeviceRenamePopup</name>
    <message>
        <source>名称/备注</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入设备名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>前缀名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入前缀</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接符号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>后缀起始数字</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>后缀位数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>命名预览:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>标记名称的颜色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>备注</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可添加设备备注，便于管理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished">保存</translation>
    </message>
    <message>
        <source>括号 ()</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>斜杠 /</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>短横线 -</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下划线 _</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>空格</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无 (直接拼接)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceSharePopup</name>
    <message>
        <source>1 hour</source>
        <translation>1小时</translation>
    </message>
    <message>
        <source>3 hours</source>
        <translation>3小时</translation>
    </message>
    <message>
        <source>12 hours</source>
        <translation>12小时</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1天</translation>
    </message>
    <message>
        <source>3 days</source>
        <translation>3天</translation>
    </message>
    <message>
        <source>Until cloud phone expires</source>
        <translation>至云机到期</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>Expiry must be later than now</source>
        <translation>到期时间须晚于当前时间</translation>
    </message>
    <message>
        <source>Adjusted to the cloud phone&apos;s expiration time</source>
        <translation>已调整为云机的到期时间</translation>
    </message>
    <message>
        <source>云机分享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>链接：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not shared</source>
        <translation>未分享</translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expiration time</source>
        <translation>到期时间</translation>
    </message>
    <message>
        <source>Pay-as-you-go (metered) devices do not support sharing</source>
        <translation>按量计费的设备不支持分享</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>有效期</translation>
    </message>
    <message>
        <source>Expires at %1</source>
        <translation>%1 到期</translation>
    </message>
    <message>
        <source>规则：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sharing ends when the link expires or you close sharing.</source>
        <translation>链接到期或关闭分享后，分享即结束。</translation>
    </message>
    <message>
        <source>Sharing expires no later than the cloud phone. Metered devices do not support sharing.</source>
        <translation>分享最晚随云机到期结束，按量计费的设备不支持分享。</translation>
    </message>
    <message>
        <source>分享状态</source>
        <translation type="unfinished">分享状态</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
    <message>
        <source>开启</source>
        <translation type="unfinished">开启</translation>
    </message>
    <message>
        <source>Unable to confirm the operation</source>
        <translation>无法确认操作结果</translation>
    </message>
    <message>
        <source>Resume this operation</source>
        <translation>继续此操作</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
</context>
<context>
    <name>DeviceShareState</name>
    <message>
        <source>Expiration time</source>
        <translation>到期时间</translation>
    </message>
    <message>
        <source>Unable to load sharing status</source>
        <translation>无法加载分享状态</translation>
    </message>
    <message>
        <source>Sharing status changed. Review it and try again.</source>
        <translation>分享状态已变化，请查看后重试。</translation>
    </message>
    <message>
        <source>Unable to confirm the operation</source>
        <translation>无法确认操作结果</translation>
    </message>
</context>
<context>
    <name>DeviceSidePanel</name>
    <message>
        <source>默认排序</source>
        <translation>默认排序</translation>
    </message>
    <message>
        <source>按创建时间降序</source>
        <translation>按创建时间降序</translation>
    </message>
    <message>
        <source>按创建时间升序</source>
        <translation>按创建时间升序</translation>
    </message>
    <message>
        <source>按剩余时长降序</source>
        <translation>按剩余时长降序</translation>
    </message>
    <message>
        <source>按剩余时长升序</source>
        <translation>按剩余时长升序</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>搜索设备名/ID</source>
        <translation>搜索设备名/ID</translation>
    </message>
    <message>
        <source>批量搜索</source>
        <translation>批量搜索</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>搜索设备名称/ID，多个搜索字段使用【回车】
间隔</source>
        <translation>搜索设备名称/ID，多个搜索字段使用【回车】
间隔</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>授权</source>
        <translation>授权</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>搜索结果</translation>
    </message>
    <message>
        <source>全部设备</source>
        <translation>全部设备</translation>
    </message>
    <message>
        <source>已授权</source>
        <translation>已授权</translation>
    </message>
    <message>
        <source>被授权</source>
        <translation>被授权</translation>
    </message>
    <message>
        <source>分组调整仅影响你在当前团队中的设备列表。</source>
        <translation>分组调整仅影响你在当前团队中的设备列表。</translation>
    </message>
    <message>
        <source>新建分组</source>
        <translation>新建分组</translation>
    </message>
</context>
<context>
    <name>DeviceView</name>
    <message>
        <source>未知状态</source>
        <translation>未知状态</translation>
    </message>
    <message>
        <source>已关机</source>
        <translation>已关机</translation>
    </message>
    <message>
        <source>开机中</source>
        <translation>开机中</translation>
    </message>
    <message>
        <source>关机中</source>
        <translation>关机中</translation>
    </message>
    <message>
        <source>云机ID</source>
        <translation>云机ID</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>机型</source>
        <translation>机型</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>系统</translation>
    </message>
    <message>
        <source>地区</source>
        <translation>地区</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>剩余时长</source>
        <translation>剩余时长</translation>
    </message>
    <message>
        <source>授权账号</source>
        <translation>授权账号</translation>
    </message>
    <message>
        <source>授权开始时间</source>
        <translation>授权开始时间</translation>
    </message>
    <message>
        <source>授权结束时间</source>
        <translation>授权结束时间</translation>
    </message>
    <message>
        <source>网络信息</source>
        <translation>网络信息</translation>
    </message>
</context>
<context>
    <name>DeviceViewMenu</name>
    <message>
        <source>横屏</source>
        <translation>横屏</translation>
    </message>
    <message>
        <source>竖屏</source>
        <translation>竖屏</translation>
    </message>
    <message>
        <source>超大视图</source>
        <translation>超大视图</translation>
    </message>
    <message>
        <source>大视图</source>
        <translation>大视图</translation>
    </message>
    <message>
        <source>中视图</source>
        <translation>中视图</translation>
    </message>
    <message>
        <source>小视图</source>
        <translation>小视图</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>分组栏</source>
        <translation>分组栏</translation>
    </message>
</context>
<context>
    <name>DownloadHandler</name>
    <message>
        <source>保存文件</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>无效的下载链接</source>
        <translation>无效的下载链接</translation>
    </message>
    <message>
        <source>无法创建文件: %1</source>
        <translation>无法创建文件: %1</translation>
    </message>
</context>
<context>
    <name>EventSyncRtcArea</name>
    <message>
        <source>共%1台</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键复制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始群控</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventSyncRtcPopup</name>
    <message>
        <source>T区推流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H区推流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作校验提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所选设备使用不同推流方式，请选择同一组设备同步操作。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>每组至少选择2台云机</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventSyncStart</name>
    <message>
        <source>至少选择2台云机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含异常设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>推流类型初始化超时，请重试</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能包含关机设备，请重新选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>魔盒设备不能和云机设备一起同步操作，请分开进行同步操作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation type="unfinished">系统提示</translation>
    </message>
    <message>
        <source>开启同步操作，则操作任意一台云手机的同时可同步操作至其它勾选的云手机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished">确定</translation>
    </message>
</context>
<context>
    <name>FileChooser</name>
    <message>
        <source>无法打开文件选择窗口，请检查程序的安装是否完整</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FluContentDialog</name>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>FluLoadingOverlay</name>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>FluShortcutPicker</name>
    <message>
        <source>请按下快捷键</source>
        <translation>请按下快捷键</translation>
    </message>
</context>
<context>
    <name>GenericDialog</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>GridTileLayout</name>
    <message>
        <source>云机已过期</source>
        <translation>云机已过期</translation>
    </message>
    <message>
        <source>立即恢复</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在同步操作中，请先关闭同步操作</source>
        <translation type="unfinished">正在同步操作中，请先关闭同步操作</translation>
    </message>
</context>
<context>
    <name>GroupRow</name>
    <message>
        <source>团队默认</source>
        <translation>团队默认</translation>
    </message>
</context>
<context>
    <name>KeyMapPanel</name>
    <message>
        <source>新增按键</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>使用“鼠标左键”新增按键</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>方向摇杆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>使用“AWSD”控制人物移动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>键盘映射开关</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>还原</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished">保存</translation>
    </message>
</context>
<context>
    <name>LeftPage</name>
    <message>
        <source>已用</source>
        <translation>已用</translation>
    </message>
    <message>
        <source>客服</source>
        <translation>客服</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>联系客服</translation>
    </message>
</context>
<context>
    <name>LoginService</name>
    <message>
        <source>第三方登录已超时，请重新登录</source>
        <translation>第三方登录已超时，请重新登录</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>切换语言后需要重启才能生效，请问是否立即重启？</source>
        <translation>切换语言后需要重启才能生效，请问是否立即重启？</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>登录前请先阅读《用户协议》及《隐私协议》并选择同意</source>
        <translation type="unfinished">登录前请先阅读《用户协议》及《隐私协议》并选择同意</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation type="unfinished">请输入邮箱地址</translation>
    </message>
    <message>
        <source>请输入正确的邮箱地址</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginWindowNew</name>
    <message>
        <source>请输入邮箱地址</source>
        <translation>请输入邮箱地址</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>请输入两步验证码</source>
        <translation>请输入两步验证码</translation>
    </message>
    <message>
        <source>请输入6位验证码</source>
        <translation>请输入6位验证码</translation>
    </message>
    <message>
        <source>登录/注册</source>
        <translation>登录/注册</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>我已阅读并同意</translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>《服务协议》</translation>
    </message>
    <message>
        <source>和</source>
        <translation>和</translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>《隐私协议》</translation>
    </message>
    <message>
        <source>通过Google登录</source>
        <translation>通过Google登录</translation>
    </message>
    <message>
        <source>通过Facebook登录</source>
        <translation>通过Facebook登录</translation>
    </message>
    <message>
        <source>客服帮助</source>
        <translation>客服帮助</translation>
    </message>
    <message>
        <source>欢迎回来</source>
        <translation>欢迎回来</translation>
    </message>
    <message>
        <source>请输入您的密码</source>
        <translation>请输入您的密码</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>输入身份验证器中的6位验证码</source>
        <translation>输入身份验证器中的6位验证码</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>验证码登录</translation>
    </message>
    <message>
        <source>设置/修改密码</source>
        <translation>设置/修改密码</translation>
    </message>
    <message>
        <source>很高兴认识你</source>
        <translation>很高兴认识你</translation>
    </message>
    <message>
        <source>登录后可免费获得云机</source>
        <translation>登录后可免费获得云机</translation>
    </message>
    <message>
        <source>已发送验证码</source>
        <translation>已发送验证码</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>重新发送</translation>
    </message>
    <message>
        <source>请输入邮箱收到的6位验证码,有效期5分钟。</source>
        <translation>请输入邮箱收到的6位验证码,有效期5分钟。</translation>
    </message>
</context>
<context>
    <name>LoginWindowOrvocloud</name>
    <message>
        <source>请输入密码</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>请输入两步验证码</source>
        <translation>请输入两步验证码</translation>
    </message>
    <message>
        <source>请输入6位验证码</source>
        <translation>请输入6位验证码</translation>
    </message>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>请检查参数是否填写完整</translation>
    </message>
    <message>
        <source>两次输入密码不一致</source>
        <translation>两次输入密码不一致</translation>
    </message>
    <message>
        <source>修改成功</source>
        <translation>修改成功</translation>
    </message>
</context>
<context>
    <name>LoginWindowQuillphone</name>
    <message>
        <source>请输入密码</source>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>请输入两步验证码</source>
        <translation>请输入两步验证码</translation>
    </message>
    <message>
        <source>请输入6位验证码</source>
        <translation>请输入6位验证码</translation>
    </message>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>请检查参数是否填写完整</translation>
    </message>
    <message>
        <source>两次输入密码不一致</source>
        <translation>两次输入密码不一致</translation>
    </message>
    <message>
        <source>修改成功</source>
        <translation>修改成功</translation>
    </message>
    <message>
        <source>%1s to resend</source>
        <translation>%1秒后重发</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>重新发送</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>发送验证码</translation>
    </message>
    <message>
        <source>Professional gaming cloud phone</source>
        <translation>专业游戏云手机</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>邮箱地址</translation>
    </message>
    <message>
        <source>Log in / Sign up</source>
        <translation>登录/注册</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>我已阅读并同意</translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>《服务协议》</translation>
    </message>
    <message>
        <source>和</source>
        <translation>和</translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>《隐私协议》</translation>
    </message>
    <message>
        <source>Other login methods</source>
        <translation>其他登录方式</translation>
    </message>
    <message>
        <source>Google login</source>
        <translation>Google 登录</translation>
    </message>
    <message>
        <source>Facebook login</source>
        <translation>Facebook 登录</translation>
    </message>
    <message>
        <source>客服帮助</source>
        <translation>客服帮助</translation>
    </message>
    <message>
        <source>Password login</source>
        <translation>密码登录</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>输入两步验证码</source>
        <translation>输入两步验证码</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>验证码登录</translation>
    </message>
    <message>
        <source>Set / change password</source>
        <translation>设置/修改密码</translation>
    </message>
    <message>
        <source>很高兴认识你</source>
        <translation>很高兴认识你</translation>
    </message>
    <message>
        <source>登录后可免费获得云机</source>
        <translation>登录后可免费获得云机</translation>
    </message>
    <message>
        <source>Email verification code</source>
        <translation>邮箱验证码</translation>
    </message>
    <message>
        <source>请输入邮箱收到的6位验证码,有效期5分钟。</source>
        <translation>请输入邮箱收到的6位验证码,有效期5分钟。</translation>
    </message>
    <message>
        <source>Click Send verification code to verify your email.</source>
        <translation>点击发送验证码以验证您的邮箱。</translation>
    </message>
    <message>
        <source>Invitation code (optional)</source>
        <translation>邀请码（选填）</translation>
    </message>
    <message>
        <source>Use password login</source>
        <translation>使用密码登录</translation>
    </message>
    <message>
        <source>Verify your email to set a new password for your account.</source>
        <translation>验证邮箱后即可为账户设置新密码。</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>请输入新密码</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>确认新密码</translation>
    </message>
    <message>
        <source>请再次输入新密码</source>
        <translation>请再次输入新密码</translation>
    </message>
    <message>
        <source>Confirm settings</source>
        <translation>确认设置</translation>
    </message>
</context>
<context>
    <name>MainAccountActions</name>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>是否切换账户？</source>
        <translation>是否切换账户？</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>确定删除此账户？</source>
        <translation>确定删除此账户？</translation>
    </message>
    <message>
        <source>忽略此镜像</source>
        <translation>忽略此镜像</translation>
    </message>
    <message>
        <source>前往升级</source>
        <translation>前往升级</translation>
    </message>
</context>
<context>
    <name>MainCommonDialog</name>
    <message>
        <source>下次不再提示</source>
        <translation>下次不再提示</translation>
    </message>
</context>
<context>
    <name>MainLanguageDialog</name>
    <message>
        <source>修改语言</source>
        <translation>修改语言</translation>
    </message>
    <message>
        <source>同步修改云机内语言</source>
        <translation>同步修改云机内语言</translation>
    </message>
    <message>
        <source>否</source>
        <translation>否</translation>
    </message>
    <message>
        <source>是</source>
        <translation>是</translation>
    </message>
</context>
<context>
    <name>MainRenameDialog</name>
    <message>
        <source>重命名</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>请输入名称</source>
        <translation>请输入名称</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>MainTitleBar</name>
    <message>
        <source>为保障账号安全，建议在【设置】中开启身份验证器，异常登录可进行身份验证。</source>
        <translation>为保障账号安全，建议在【设置】中开启身份验证器，异常登录可进行身份验证。</translation>
    </message>
    <message>
        <source>去绑定</source>
        <translation>去绑定</translation>
    </message>
    <message>
        <source>不再提醒</source>
        <translation>不再提醒</translation>
    </message>
</context>
<context>
    <name>MainTrayExit</name>
    <message>
        <source>系统提示</source>
        <translation type="unfinished">系统提示</translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation type="unfinished">退出程序</translation>
    </message>
    <message>
        <source>最小化到托盘</source>
        <translation type="unfinished">最小化到托盘</translation>
    </message>
    <message>
        <source>退出客户端？</source>
        <translation type="unfinished">退出客户端？</translation>
    </message>
    <message>
        <source>退出将停止所有云机上正在执行的脚本，未保存的录制将丢失。</source>
        <translation type="unfinished">退出将停止所有云机上正在执行的脚本，未保存的录制将丢失。</translation>
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished">退出</translation>
    </message>
    <message>
        <source>显示主面板</source>
        <translation type="unfinished">显示主面板</translation>
    </message>
    <message>
        <source>是否退出 %1 ?</source>
        <translation type="unfinished">是否退出 %1 ?</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>添加团队</source>
        <translation>添加团队</translation>
    </message>
    <message>
        <source>请输入团队名称</source>
        <translation>请输入团队名称</translation>
    </message>
    <message>
        <source>请先切换团队</source>
        <translation>请先切换团队</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>修改分组成功</source>
        <translation>修改分组成功</translation>
    </message>
    <message>
        <source>复制成功</source>
        <translation type="unfinished">复制成功</translation>
    </message>
    <message>
        <source>没有可删除的过期设备</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindowRequests</name>
    <message>
        <source>当前已经是最新版本</source>
        <translation>当前已经是最新版本</translation>
    </message>
</context>
<context>
    <name>ModifyEmailPopup</name>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>请检查参数是否填写完整</translation>
    </message>
    <message>
        <source>修改Email</source>
        <translation>修改Email</translation>
    </message>
    <message>
        <source>为了保护您的账户安全，您需要先验证当前邮箱后再绑定新的邮箱</source>
        <translation>为了保护您的账户安全，您需要先验证当前邮箱后再绑定新的邮箱</translation>
    </message>
    <message>
        <source>当前邮箱地址</source>
        <translation>当前邮箱地址</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>请输入验证码</translation>
    </message>
    <message>
        <source>请输入新邮箱</source>
        <translation>请输入新邮箱</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>ModifyPasswordPopup</name>
    <message>
        <source>请检查参数是否填写完整</source>
        <translation>请检查参数是否填写完整</translation>
    </message>
    <message>
        <source>两次输入密码不一致</source>
        <translation>两次输入密码不一致</translation>
    </message>
    <message>
        <source>修改成功</source>
        <translation>修改成功</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>当前邮箱地址</source>
        <translation>当前邮箱地址</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>请输入新密码</translation>
    </message>
    <message>
        <source>请再次输入新密码</source>
        <translation>请再次输入新密码</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>请输入验证码</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>MultiChoice</name>
    <message>
        <source>自定义</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>多选</source>
        <translation>多选</translation>
    </message>
    <message>
        <source>鼠标框选</source>
        <translation>鼠标框选</translation>
    </message>
</context>
<context>
    <name>NavigationMenus</name>
    <message>
        <source>云机</source>
        <translation>云机</translation>
    </message>
    <message>
        <source>云空间</source>
        <translation>云空间</translation>
    </message>
    <message>
        <source>代理IP</source>
        <translation>代理IP</translation>
    </message>
    <message>
        <source>激活码</source>
        <translation>激活码</translation>
    </message>
    <message>
        <source>自动化</source>
        <translation>自动化</translation>
    </message>
    <message>
        <source>钱包</source>
        <translation>钱包</translation>
    </message>
    <message>
        <source>应用市场</source>
        <translation>应用市场</translation>
    </message>
    <message>
        <source>购买/续费</source>
        <translation>购买/续费</translation>
    </message>
    <message>
        <source>我的云机</source>
        <translation>我的云机</translation>
    </message>
    <message>
        <source>激活码商城</source>
        <translation>激活码商城</translation>
    </message>
    <message>
        <source>Robux 市场</source>
        <translation>Robux 市场</translation>
    </message>
    <message>
        <source>自动化市场</source>
        <translation>自动化市场</translation>
    </message>
    <message>
        <source>QP魔盒</source>
        <translation>QP魔盒</translation>
    </message>
    <message>
        <source>福利中心</source>
        <translation>福利中心</translation>
    </message>
    <message>
        <source>云盘</source>
        <translation>云盘</translation>
    </message>
    <message>
        <source>APP市场</source>
        <translation>APP市场</translation>
    </message>
    <message>
        <source>团队</source>
        <translation>团队</translation>
    </message>
    <message>
        <source>平台工具</source>
        <translation>平台工具</translation>
    </message>
    <message>
        <source>75折</source>
        <translation>75折</translation>
    </message>
    <message>
        <source>ORVO魔盒</source>
        <translation>ORVO魔盒</translation>
    </message>
    <message>
        <source>永久</source>
        <translation>永久</translation>
    </message>
    <message>
        <source>插件市场</source>
        <translation>插件市场</translation>
    </message>
    <message>
        <source>短信接码</source>
        <translation>短信接码</translation>
    </message>
    <message>
        <source>邮箱接码</source>
        <translation>邮箱接码</translation>
    </message>
    <message>
        <source>云号码</source>
        <translation>云号码</translation>
    </message>
    <message>
        <source>社媒账号</source>
        <translation>社媒账号</translation>
    </message>
    <message>
        <source>通讯录中心</source>
        <translation>通讯录中心</translation>
    </message>
    <message>
        <source>真机测试</source>
        <translation>真机测试</translation>
    </message>
    <message>
        <source>自动化 + AI</source>
        <translation>自动化 + AI</translation>
    </message>
    <message>
        <source>自动化Pro</source>
        <translation>自动化Pro</translation>
    </message>
    <message>
        <source>MCP连接</source>
        <translation>MCP连接</translation>
    </message>
    <message>
        <source>AI创作中心</source>
        <translation>AI创作中心</translation>
    </message>
    <message>
        <source>镜像市场</source>
        <translation>镜像市场</translation>
    </message>
    <message>
        <source>推荐奖励</source>
        <translation>推荐奖励</translation>
    </message>
    <message>
        <source>开发者</source>
        <translation>开发者</translation>
    </message>
    <message>
        <source>机型采集</source>
        <translation>机型采集</translation>
    </message>
    <message>
        <source>ROM社区</source>
        <translation>ROM社区</translation>
    </message>
    <message>
        <source>新手福利</source>
        <translation>新手福利</translation>
    </message>
</context>
<context>
    <name>Network</name>
    <message>
        <source>Request timed out.</source>
        <translation>请求超时。</translation>
    </message>
    <message>
        <source>A secure connection to the service could not be made.</source>
        <translation>无法与服务建立安全连接。</translation>
    </message>
    <message>
        <source>The service could not handle the request (%1). Please try again later.</source>
        <translation>服务暂时无法处理请求（%1），请稍后再试。</translation>
    </message>
    <message>
        <source>Unable to reach the service. Please check the network and try again.</source>
        <translation>无法连接服务，请检查网络后重试。</translation>
    </message>
    <message>
        <source>Invalid partial download response</source>
        <translation>断点续传的响应无效</translation>
    </message>
    <message>
        <source>Download incomplete (file size mismatch)</source>
        <translation>下载不完整（文件大小不符）</translation>
    </message>
</context>
<context>
    <name>OperationScriptSettings</name>
    <message>
        <source>运行总时长必须大于 0。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存设置失败，请检查脚本后重试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行方式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>循环运行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>循环运行至手动停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>循环运行总时长</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时</source>
        <translation type="unfinished">时</translation>
    </message>
    <message>
        <source>分</source>
        <translation type="unfinished">分</translation>
    </message>
    <message>
        <source>秒</source>
        <translation type="unfinished">秒</translation>
    </message>
    <message>
        <source>循环间隔</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行速度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 倍速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>点击位置随机微调</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>总时长包含循环间隔，倍速仅影响录制的操作。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OperationScriptWindow</name>
    <message>
        <source>操作脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本次没有录到操作。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作录制 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>录制保存失败，可重试保存。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已保存 %1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>放弃本次录制？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>放弃</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回放已停止。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>执行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂停</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>等待连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>继续</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取所选脚本。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已在当前云机开始执行。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法开始，请检查连接或先停止当前录制或回放。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时长 %1 秒&#x3000;·&#x3000;操作事件 %2 个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
    <message>
        <source>重命名失败，请检查名称是否有效或已被使用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除「%1」？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished">删除</translation>
    </message>
    <message>
        <source>删除脚本失败。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重试保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止回放</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按时间近到远</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按时间远到近</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称</source>
        <translation type="unfinished">名称</translation>
    </message>
    <message>
        <source>录制时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作</source>
        <translation type="unfinished">操作</translation>
    </message>
    <message>
        <source>运行设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>详情</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重命名</source>
        <translation type="unfinished">重命名</translation>
    </message>
    <message>
        <source>暂无脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished">确定</translation>
    </message>
    <message>
        <source>运行设置已保存，下次执行该脚本时生效。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OrvocloudLoginForm</name>
    <message>
        <source>智控全球云端</source>
        <translation>智控全球云端</translation>
    </message>
    <message>
        <source>请输入邮箱地址</source>
        <translation>请输入邮箱地址</translation>
    </message>
    <message>
        <source>登录/注册</source>
        <translation>登录/注册</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>我已阅读并同意</translation>
    </message>
    <message>
        <source>《服务协议》</source>
        <translation>《服务协议》</translation>
    </message>
    <message>
        <source>和</source>
        <translation>和</translation>
    </message>
    <message>
        <source>《隐私协议》</source>
        <translation>《隐私协议》</translation>
    </message>
    <message>
        <source>其他登录方式</source>
        <translation>其他登录方式</translation>
    </message>
    <message>
        <source>Google 登录</source>
        <translation>Google 登录</translation>
    </message>
    <message>
        <source>Facebook 登录</source>
        <translation>Facebook 登录</translation>
    </message>
    <message>
        <source>重置密码</source>
        <translation>重置密码</translation>
    </message>
    <message>
        <source>两步验证</source>
        <translation>两步验证</translation>
    </message>
    <message>
        <source>欢迎回来</source>
        <translation>欢迎回来</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation>验证码登录</translation>
    </message>
    <message>
        <source>注册账号</source>
        <translation>注册账号</translation>
    </message>
    <message>
        <source>更换</source>
        <translation>更换</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>请输入您的密码</source>
        <translation>请输入您的密码</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>身份验证器验证码</source>
        <translation>身份验证器验证码</translation>
    </message>
    <message>
        <source>输入身份验证器中的6位验证码</source>
        <translation>输入身份验证器中的6位验证码</translation>
    </message>
    <message>
        <source>验证并登录</source>
        <translation>验证并登录</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>设置/修改密码</source>
        <translation>设置/修改密码</translation>
    </message>
    <message>
        <source>已发送验证码</source>
        <translation>已发送验证码</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>请输入验证码</translation>
    </message>
    <message>
        <source>重新发送 (%1s)</source>
        <translation>重新发送 (%1s)</translation>
    </message>
    <message>
        <source>重新发送</source>
        <translation>重新发送</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>发送验证码</translation>
    </message>
    <message>
        <source>请输入邮箱收到的6位验证码，有效期5分钟。</source>
        <translation>请输入邮箱收到的6位验证码，有效期5分钟。</translation>
    </message>
    <message>
        <source>Invitation code (optional)</source>
        <translation>邀请码（选填）</translation>
    </message>
    <message>
        <source>验证并注册</source>
        <translation>验证并注册</translation>
    </message>
    <message>
        <source>新密码</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>请输入新密码</translation>
    </message>
    <message>
        <source>确认新密码</source>
        <translation>确认新密码</translation>
    </message>
    <message>
        <source>请再次输入新密码</source>
        <translation>请再次输入新密码</translation>
    </message>
    <message>
        <source>邮箱验证码</source>
        <translation>邮箱验证码</translation>
    </message>
    <message>
        <source>确认重置</source>
        <translation>确认重置</translation>
    </message>
    <message>
        <source>客服帮助</source>
        <translation>客服帮助</translation>
    </message>
</context>
<context>
    <name>PadEventSync</name>
    <message>
        <source>从控连接中 %1/%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>从控未就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同步中</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PadScripts</name>
    <message>
        <source>等待云机连接超时，脚本已停止。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PadSession</name>
    <message>
        <source>连接云机失败，请重试。</source>
        <translation>连接云机失败，请重试。</translation>
    </message>
</context>
<context>
    <name>PadSidePanel</name>
    <message>
        <source>已复制到剪贴板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>返回</source>
        <translation type="unfinished">返回</translation>
    </message>
    <message>
        <source>摄像头推流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无人直播推流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未发现摄像头，无法开启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请在列表中选择要推流的视频文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部视频(</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传视频</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>推流中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启推流</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished">删除</translation>
    </message>
    <message>
        <source>连接命令</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接密钥</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADB地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADB过期时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启ADB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PadTools</name>
    <message>
        <source>使用系统默认麦克风</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未开启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择上传文件</source>
        <translation type="unfinished">选择上传文件</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择安装应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要重启云机？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要重置云机？云机数据将被清空，请谨慎选择！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云空间不足，请先扩容</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PadUploadList</name>
    <message>
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>Calculating MD5...</source>
        <translation>正在计算MD5...</translation>
    </message>
    <message>
        <source>Checking file...</source>
        <translation>正在检查文件...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>上传中...</translation>
    </message>
    <message>
        <source>Finalizing...</source>
        <translation>正在完成...</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>上传成功</translation>
    </message>
    <message>
        <source>Fast Uploaded</source>
        <translation>秒传成功</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>上传失败</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>PadVideoLevelSyncDialog</name>
    <message>
        <source>当前窗口已切换为“%1”。是否将相同清晰度应用到其他已打开的云机窗口？
本次调整不会更改设置中的默认清晰度。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同步清晰度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仅当前窗口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同步其他窗口</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PadWindow</name>
    <message>
        <source>复制成功</source>
        <translation>复制成功</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>连接云机失败，请重试。</source>
        <translation>连接云机失败，请重试。</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>重连</source>
        <translation>重连</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>长时间未操作云机，已自动托管到云端(云机内应用仍在运行)</source>
        <translation>长时间未操作云机，已自动托管到云端(云机内应用仍在运行)</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>正在连接云机...</source>
        <translation>正在连接云机...</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>主页</source>
        <translation>主页</translation>
    </message>
    <message>
        <source>最近任务</source>
        <translation>最近任务</translation>
    </message>
    <message>
        <source>点击复制编码</source>
        <translation>点击复制编码</translation>
    </message>
    <message>
        <source>设备已在其他端接力使用</source>
        <translation>设备已在其他端接力使用</translation>
    </message>
    <message>
        <source>长时间未操作,已进入待机状态</source>
        <translation>长时间未操作,已进入待机状态</translation>
    </message>
    <message>
        <source>(待机状态可减少流量消耗,设备内应用将持续运行)</source>
        <translation>(待机状态可减少流量消耗,设备内应用将持续运行)</translation>
    </message>
    <message>
        <source>恢复使用</source>
        <translation>恢复使用</translation>
    </message>
    <message>
        <source>退出设备</source>
        <translation>退出设备</translation>
    </message>
    <message>
        <source>(退出设备后,设备内应用将持续运行)</source>
        <translation>(退出设备后,设备内应用将持续运行)</translation>
    </message>
    <message>
        <source>摄像头和麦克风使用中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>摄像头使用中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>麦克风使用中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一台</source>
        <translation type="unfinished">上一台</translation>
    </message>
    <message>
        <source>下一台</source>
        <translation type="unfinished">下一台</translation>
    </message>
    <message>
        <source>隐藏工具栏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择上传视频</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示工具栏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>超清</source>
        <translation type="unfinished">超清</translation>
    </message>
    <message>
        <source>高清</source>
        <translation type="unfinished">高清</translation>
    </message>
    <message>
        <source>普通</source>
        <translation type="unfinished">普通</translation>
    </message>
    <message>
        <source>流畅</source>
        <translation type="unfinished">流畅</translation>
    </message>
    <message>
        <source>请先结束当前脚本，再切换云机。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有更多云机了</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在切换云机...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭云机窗口？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭此窗口将停止这台云机的脚本，未保存的录制将丢失。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
    <message>
        <source>截图已保存到 %1</source>
        <translation>截图已保存到 %1</translation>
    </message>
</context>
<context>
    <name>PowerOffPopup</name>
    <message>
        <source>请求失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关机成功，已停止计费。7天内未再次使用，设备将自动删除。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关机确认</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择关机后环境处理方式：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已选择 %1 台设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保留环境（免费7天）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>环境完整保存，7天后按0.2美元/周计费；余额不足时自动释放，数据无法恢复。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无需保留，立即释放</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关机将销毁全部环境数据，不可找回。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>环境释放后，所有文件与配置将永久清除！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>保留环境</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无需保留</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PowerOnConfirmPopup</name>
    <message>
        <source>请求失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开机中，请稍等……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认开机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已选择 %1 台设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认后将还原本机环境并开始计费，请确保余额充足。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
</context>
<context>
    <name>PromoTabs</name>
    <message>
        <source>场景介绍</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>快速入门</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PromoTiles</name>
    <message>
        <source>多账号在线</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动化托管</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>超高清流畅</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全球低延迟</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>步骤 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按需选购</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>步骤 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开箱即用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>步骤 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>群控技巧</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>步骤 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量管理</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PromoVideoView</name>
    <message>
        <source>超高游戏挂机体验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>随时随地远程操控你的云手机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即购买云机</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PurchaseProxyCard</name>
    <message>
        <source>代理IP能为您做什么？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>避免平台风控，稳定高效运行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>代理IP</source>
        <translation type="unfinished">代理IP</translation>
    </message>
    <message>
        <source>强烈推荐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>低至</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>天</source>
        <translation type="unfinished">天</translation>
    </message>
    <message>
        <source>全球领先的高级质量代理提供商</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>防关联防切换</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>避免平台风控</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>稳定高效运行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择代理方案:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即购买</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已有IP，自行绑定 &gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂不配置，直接进入云机</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PurchaseSuccessPopup</name>
    <message>
        <source>静态ISP住宅</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>独享固定 IP · 最稳</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>动态住宅IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按流量轮换 · 更省</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移动IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运营商原生 · 更真</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云号码</source>
        <translation type="unfinished">云号码</translation>
    </message>
    <message>
        <source>真实手机号注册/绑定各平台账号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>短信接码</source>
        <translation type="unfinished">短信接码</translation>
    </message>
    <message>
        <source>主流平台验证码秒级接收，按条计费</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>热门</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>条起</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AIGC 套件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI 文案、图像、视频批量生成，内容一站式产出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新用户赠%1积分</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>积分</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>社媒账号</source>
        <translation type="unfinished">社媒账号</translation>
    </message>
    <message>
        <source>TikTok / WhatsApp / Instagram 成品号，开箱即用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>低至</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>初始化完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>初始化中</source>
        <translation type="unfinished">初始化中</translation>
    </message>
    <message>
        <source>支付成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机: %1台 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更多业务，按需前往</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>点击跳转对应业务</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unable to open local web data. Please check disk space and folder permissions, then try again.</source>
        <translation>无法打开本地网页数据，请检查磁盘空间和文件夹权限后重试。</translation>
    </message>
</context>
<context>
    <name>RelayPopup</name>
    <message>
        <source>生成接力链接失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接力</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用手机扫描下方二维码，即可在手机上接力操控本云机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在生成接力二维码…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>链接有效时长2小时，超过后会自动关闭接力。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReplaceConfirmDialog</name>
    <message>
        <source>系统提示</source>
        <translation>系统提示</translation>
    </message>
    <message>
        <source>当前云机换机后，将会清空云机全部数据，无法恢复，确定进行换机？</source>
        <translation>当前云机换机后，将会清空云机全部数据，无法恢复，确定进行换机？</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>保留语言/时区设置</source>
        <translation>保留语言/时区设置</translation>
    </message>
</context>
<context>
    <name>ResolutionPopup</name>
    <message>
        <source>修改分辨率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高端真机分辨率调整可能触发风控或导致界面适配异常,请谨慎操作。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">取消</translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished">确定</translation>
    </message>
</context>
<context>
    <name>RewardPopup</name>
    <message>
        <source>正在初始化...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>你还有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>小时</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可领取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即领取</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScriptRecordingBar</name>
    <message>
        <source>继续</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂停</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束播放</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束录制</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServiceWebView</name>
    <message>
        <source>选择上传文件</source>
        <translation>选择上传文件</translation>
    </message>
</context>
<context>
    <name>SettingsPhoneCard</name>
    <message>
        <source>云机界面</source>
        <translation>云机界面</translation>
    </message>
    <message>
        <source>云机画质:</source>
        <translation>云机画质:</translation>
    </message>
    <message>
        <source>超清</source>
        <translation>超清</translation>
    </message>
    <message>
        <source>高清</source>
        <translation>高清</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>普通</translation>
    </message>
    <message>
        <source>流畅</source>
        <translation>流畅</translation>
    </message>
    <message>
        <source>云机待机时长:</source>
        <translation>云机待机时长:</translation>
    </message>
    <message>
        <source>5分钟</source>
        <translation>5分钟</translation>
    </message>
    <message>
        <source>10分钟</source>
        <translation>10分钟</translation>
    </message>
    <message>
        <source>20分钟</source>
        <translation>20分钟</translation>
    </message>
    <message>
        <source>30分钟</source>
        <translation>30分钟</translation>
    </message>
    <message>
        <source>1小时</source>
        <translation>1小时</translation>
    </message>
    <message>
        <source>2小时</source>
        <translation>2小时</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1天</translation>
    </message>
    <message>
        <source>云机窗口大小:</source>
        <translation>云机窗口大小:</translation>
    </message>
    <message>
        <source>大窗口</source>
        <translation>大窗口</translation>
    </message>
    <message>
        <source>中窗口</source>
        <translation>中窗口</translation>
    </message>
    <message>
        <source>小窗口</source>
        <translation>小窗口</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>宽</source>
        <translation>宽</translation>
    </message>
    <message>
        <source>高</source>
        <translation>高</translation>
    </message>
    <message>
        <source>云机窗口修改大小设置:</source>
        <translation>云机窗口修改大小设置:</translation>
    </message>
    <message>
        <source>记录上次</source>
        <translation>记录上次</translation>
    </message>
    <message>
        <source>保持不变</source>
        <translation>保持不变</translation>
    </message>
    <message>
        <source>工具栏设置:</source>
        <translation>工具栏设置:</translation>
    </message>
    <message>
        <source>注：拖动可修改排序</source>
        <translation>注：拖动可修改排序</translation>
    </message>
    <message>
        <source>恢复默认排序</source>
        <translation>恢复默认排序</translation>
    </message>
    <message>
        <source>已恢复默认工具栏排序</source>
        <translation>已恢复默认工具栏排序</translation>
    </message>
    <message>
        <source>修改云机代理时:</source>
        <translation>修改云机代理时:</translation>
    </message>
    <message>
        <source>每次提醒是否修改</source>
        <translation>每次提醒是否修改</translation>
    </message>
    <message>
        <source>同步修改云机语言</source>
        <translation>同步修改云机语言</translation>
    </message>
    <message>
        <source>不修改云机语言</source>
        <translation>不修改云机语言</translation>
    </message>
</context>
<context>
    <name>SettingsRules</name>
    <message>
        <source>账户</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>版本信息</translation>
    </message>
    <message>
        <source>全局设置</source>
        <translation>全局设置</translation>
    </message>
    <message>
        <source>云机权限管理</source>
        <translation>云机权限管理</translation>
    </message>
    <message>
        <source>云机界面</source>
        <translation>云机界面</translation>
    </message>
    <message>
        <source>同步操作设置</source>
        <translation>同步操作设置</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>快捷键</translation>
    </message>
</context>
<context>
    <name>SettingsSyncCard</name>
    <message>
        <source>同步操作设置</source>
        <translation type="unfinished">同步操作设置</translation>
    </message>
    <message>
        <source>同步方式:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>手动选择主控设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动选择主控设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同步操作窗口设置:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启同步操作时，自动关闭其他云机窗口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同步操作时，关闭主控设备自动退出同步操作状态</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>昵称不能为空</source>
        <translation>昵称不能为空</translation>
    </message>
    <message>
        <source>昵称修改成功</source>
        <translation>昵称修改成功</translation>
    </message>
    <message>
        <source>账户</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>账户昵称:</source>
        <translation>账户昵称:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>邮箱:</source>
        <translation>邮箱:</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>密码:</translation>
    </message>
    <message>
        <source>双重身份验证（2FA）:</source>
        <translation>双重身份验证（2FA）:</translation>
    </message>
    <message>
        <source>身份验证器:</source>
        <translation>身份验证器:</translation>
    </message>
    <message>
        <source>开启2FA提醒</source>
        <translation>开启2FA提醒</translation>
    </message>
    <message>
        <source>已绑定</source>
        <translation>已绑定</translation>
    </message>
    <message>
        <source>未绑定</source>
        <translation>未绑定</translation>
    </message>
    <message>
        <source>解绑</source>
        <translation>解绑</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>版本信息</translation>
    </message>
    <message>
        <source>版本信息:</source>
        <translation>版本信息:</translation>
    </message>
    <message>
        <source>检测更新</source>
        <translation>检测更新</translation>
    </message>
    <message>
        <source>构建时间:</source>
        <translation>构建时间:</translation>
    </message>
    <message>
        <source>Android下载:</source>
        <translation>Android下载:</translation>
    </message>
    <message>
        <source>更多客户端:</source>
        <translation>更多客户端:</translation>
    </message>
    <message>
        <source>更多客户端请前往官网下载：</source>
        <translation>更多客户端请前往官网下载：</translation>
    </message>
    <message>
        <source>全局设置</source>
        <translation>全局设置</translation>
    </message>
    <message>
        <source>启动项:</source>
        <translation>启动项:</translation>
    </message>
    <message>
        <source>开机自启动</source>
        <translation>开机自启动</translation>
    </message>
    <message>
        <source>始终保持在其他窗口前面</source>
        <translation>始终保持在其他窗口前面</translation>
    </message>
    <message>
        <source>列表 / 群控推流:</source>
        <translation>列表 / 群控推流:</translation>
    </message>
    <message>
        <source>自动匹配云机推流方式</source>
        <translation>自动匹配云机推流方式</translation>
    </message>
    <message>
        <source>列表画面与同步操作自动使用云机当前的推流方式。</source>
        <translation>列表画面与同步操作自动使用云机当前的推流方式。</translation>
    </message>
    <message>
        <source>列表小流:</source>
        <translation>列表小流:</translation>
    </message>
    <message>
        <source>全量拉取列表小流</source>
        <translation>全量拉取列表小流</translation>
    </message>
    <message>
        <source>仅本次运行有效。开启后拉取当前列表全部运行中实例的小流，会增加带宽和解码占用；关闭后恢复可视区优化。</source>
        <translation>仅本次运行有效。开启后拉取当前列表全部运行中实例的小流，会增加带宽和解码占用；关闭后恢复可视区优化。</translation>
    </message>
    <message>
        <source>关闭主面板时:</source>
        <translation>关闭主面板时:</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>云机权限管理</source>
        <translation>云机权限管理</translation>
    </message>
    <message>
        <source>云手机权限:</source>
        <translation>云手机权限:</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>摄像头</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>快捷键设置:</source>
        <translation>快捷键设置:</translation>
    </message>
    <message>
        <source>恢复默认排序</source>
        <translation>恢复默认排序</translation>
    </message>
    <message>
        <source>已恢复默认快捷键</source>
        <translation>已恢复默认快捷键</translation>
    </message>
    <message>
        <source>一键投屏</source>
        <translation>一键投屏</translation>
    </message>
    <message>
        <source>上一台</source>
        <translation>上一台</translation>
    </message>
    <message>
        <source>一键排序</source>
        <translation>一键排序</translation>
    </message>
    <message>
        <source>下一台</source>
        <translation>下一台</translation>
    </message>
    <message>
        <source>一键关闭</source>
        <translation>一键关闭</translation>
    </message>
    <message>
        <source>云机截图</source>
        <translation>云机截图</translation>
    </message>
</context>
<context>
    <name>ShareCalendarPopup</name>
    <message>
        <source>确定</source>
        <translation type="unfinished">确定</translation>
    </message>
</context>
<context>
    <name>SharePopup</name>
    <message>
        <source>点击开启生成分享链接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机分享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已复制到剪贴板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>规则：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1.开启状态下只要不关闭云机窗囗，可通过链接一直操控云手机。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.链接有效时长72小时，超过后会自动关闭分享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分享状态</source>
        <translation type="unfinished">分享状态</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
    <message>
        <source>开启</source>
        <translation type="unfinished">开启</translation>
    </message>
</context>
<context>
    <name>SwitchAccountPopup</name>
    <message>
        <source>签到中心</source>
        <translation>签到中心</translation>
    </message>
    <message>
        <source>添加账号</source>
        <translation>添加账号</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>我的优惠券</source>
        <translation>我的优惠券</translation>
    </message>
    <message>
        <source>帮助中心</source>
        <translation>帮助中心</translation>
    </message>
    <message>
        <source>任务中心</source>
        <translation>任务中心</translation>
    </message>
    <message>
        <source>操作日志</source>
        <translation>操作日志</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>退出登录</translation>
    </message>
</context>
<context>
    <name>TaskProgress</name>
    <message>
        <source>任务详情</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>批量更配</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>激活码</source>
        <translation type="unfinished">激活码</translation>
    </message>
    <message>
        <source>批量换区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机备份</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机克隆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>激活码续费</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机到云机克隆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>定时重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIM卡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>定时关机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级镜像</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云盘文件传输</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未知任务</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TaskProgressCards</name>
    <message>
        <source>一键清空</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查看详情</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">关闭</translation>
    </message>
</context>
<context>
    <name>TeamManager</name>
    <message>
        <source>个人账号</source>
        <translation>个人账号</translation>
    </message>
    <message>
        <source>团队设置</source>
        <translation>团队设置</translation>
    </message>
    <message>
        <source>请先切换团队</source>
        <translation>请先切换团队</translation>
    </message>
    <message>
        <source>添加团队</source>
        <translation>添加团队</translation>
    </message>
</context>
<context>
    <name>ThreatCleanupNotice</name>
    <message>
        <source>Cleanup complete</source>
        <translation>清理完成</translation>
    </message>
    <message>
        <source>Checking cleanup results…</source>
        <translation>正在检查清理结果…</translation>
    </message>
    <message>
        <source>Cleaning…</source>
        <translation>正在清理…</translation>
    </message>
    <message>
        <source>Cleanup recommended</source>
        <translation>建议清理</translation>
    </message>
    <message>
        <source>Cleanup not completed</source>
        <translation>清理未完成</translation>
    </message>
    <message>
        <source>Waiting for administrator approval or cleaning. You can keep using the app.</source>
        <translation>正在等待管理员授权或清理，您可以继续使用本程序。</translation>
    </message>
    <message>
        <source>Cleanup finished. Checking the results…</source>
        <translation>清理已结束，正在检查结果…</translation>
    </message>
    <message>
        <source>Administrator approval was cancelled. Cleanup is not yet confirmed.</source>
        <translation>管理员授权已取消，尚未确认清理。</translation>
    </message>
    <message>
        <source>Administrator cleanup could not finish. Please retry.</source>
        <translation>管理员清理未能完成，请重试。</translation>
    </message>
    <message>
        <source>Cleanup is not complete. Close other client instances and retry.</source>
        <translation>清理未完成，请关闭其他客户端后重试。</translation>
    </message>
    <message>
        <source>Cleanup ran, but some checks could not finish. Removal is not yet confirmed.</source>
        <translation>清理已执行，但部分检查未能完成，尚未确认已移除。</translation>
    </message>
    <message>
        <source>Cleanup and follow-up checks passed.</source>
        <translation>清理及后续检查均已通过。</translation>
    </message>
    <message>
        <source>Unexpected files may affect normal operation. Cleanup is recommended.</source>
        <translation>异常文件可能影响正常使用，建议清理。</translation>
    </message>
    <message>
        <source>Click Clean now. If Windows asks for permission, choose Yes.</source>
        <translation>请点击“立即清理”。如 Windows 请求授权，请选择“是”。</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Please wait…</source>
        <translation>请稍候…</translation>
    </message>
    <message>
        <source>Clean now</source>
        <translation>立即清理</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>重试</translation>
    </message>
</context>
<context>
    <name>ThreatCleanupWindow</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>Toggle2FAPopup</name>
    <message>
        <source>开启</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>请输入动态验证码</source>
        <translation>请输入动态验证码</translation>
    </message>
    <message>
        <source>双重身份验证成功</source>
        <translation>双重身份验证成功</translation>
    </message>
    <message>
        <source>登录失败，请重新登录</source>
        <translation>登录失败，请重新登录</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>开启双重身份验证</source>
        <translation>开启双重身份验证</translation>
    </message>
    <message>
        <source>关闭双重身份验证</source>
        <translation>关闭双重身份验证</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>确认</translation>
    </message>
</context>
<context>
    <name>ToolBarDefs</name>
    <message>
        <source>音量+</source>
        <translation>音量+</translation>
    </message>
    <message>
        <source>音量-</source>
        <translation>音量-</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>旋转</translation>
    </message>
    <message>
        <source>剪贴板</source>
        <translation>剪贴板</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>重启</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>操作脚本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导入文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>直播</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按键映射</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>换机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>分享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>接力</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>云机截图</source>
        <translation type="unfinished">云机截图</translation>
    </message>
    <message>
        <source>本地截图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>截图目录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键新机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADB</source>
        <translation>ADB</translation>
    </message>
    <message>
        <source>吹一吹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>摇一摇</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导航栏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>收起</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Unbind2FAPopup</name>
    <message>
        <source>请输入动态验证码</source>
        <translation>请输入动态验证码</translation>
    </message>
    <message>
        <source>解绑成功</source>
        <translation>解绑成功</translation>
    </message>
    <message>
        <source>登录失败，请重新登录</source>
        <translation>登录失败，请重新登录</translation>
    </message>
    <message>
        <source>解绑失败</source>
        <translation>解绑失败</translation>
    </message>
    <message>
        <source>解绑身份验证器</source>
        <translation>解绑身份验证器</translation>
    </message>
    <message>
        <source>同时将关闭双重身份验证</source>
        <translation>同时将关闭双重身份验证</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>确认</translation>
    </message>
</context>
<context>
    <name>UpgradePopup</name>
    <message>
        <source>更新包下载失败，请检查网络后重试</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未获取到有效的更新地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新包未通过安全验证，已阻止安装，请重新下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新已准备就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在下载更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在验证更新包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新包验证失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载完成，正在启动安装程序</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载已停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这是一个重要更新，需要安装后才能继续使用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>建议升级到最新版本，以获得更好的使用体验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已下载 %1 / %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已下载 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在检查更新包的完整性与安全性，请稍候</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装程序启动后，当前应用将自动退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已保留下载进度，可点击继续下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>必须更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本次更新包含体验优化与问题修复</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下次再说</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在停止…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止并退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>继续下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重试下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即下载</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UploadManager</name>
    <message>
        <source>%1 Error: %2</source>
        <translation>%1 错误：%2</translation>
    </message>
</context>
<context>
    <name>VerifyCodeTextField</name>
    <message>
        <source>秒后重发</source>
        <translation>秒后重发</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>发送验证码</translation>
    </message>
</context>
<context>
    <name>WebviewPopup</name>
    <message>
        <source>双重身份验证（2FA）</source>
        <translation>双重身份验证（2FA）</translation>
    </message>
</context>
</TS>
