TEXTS = [
    ("server_status", "Service status", "服务状态"),
    ("server_start", "Start service", "启动服务"),
    ("server_stop", "Stop service", "停止服务"),
    ("server_started", "Running", "运行中"),
    ("server_stopped", "Stopped", "已停止"),
    ("server_browserTips", "On another device in the same network, open this address in a browser:", "在同一网络的其他设备上，用浏览器打开以下地址："),
    ("server_copyLink", "Copy link", "复制链接"),
    ("server_qrVisit", "Or scan this QR code to open it", "或扫描二维码访问"),
    ("server_openNetwork", "While it runs, the service is open to every device on the local network that has the link.", "服务运行期间，局域网内持有该链接的设备都可以访问。"),
]
