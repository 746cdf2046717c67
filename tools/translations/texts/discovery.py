TEXTS = [
    ("discovery_bookHint", "Search books in this discovery", "搜索当前发现中的书籍"),
    ("discovery_hint", "Filter discoveries", "筛选发现"),
    ("discovery_addSource", "Add book sources", "添加书源"),
    ("discovery_hide", "Hide", "隐藏"),
    ("discovery_hidden", "Hidden discoveries are no longer shown", "不再显示已隐藏的发现"),
    ("discovery_search", "Search", "搜索"),
    ("discovery_show", "Show", "显示"),
    ("discovery_shown", "Hidden discoveries are shown", "已显示隐藏的发现"),
    ("discovery_tips", "Discovery pages come from book sources that offer them", "发现页来自提供发现功能的书源"),
    ("discovery_emptyTips", "No discovery available. Add book sources that support discovery first.", "暂无可用的发现，请先添加支持发现的书源"),
    ("discovery_disable", "Turn off this discovery", "关闭该发现"),
    ("discovery_switchFail", "Failed to switch the discovery", "切换发现失败"),
]
