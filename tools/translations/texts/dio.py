TEXTS = [
    ("dio_connectionTimeout", "Network connection timed out", "网络连接超时"),
    ("dio_sendTimeout", "Network request timeout", "网络请求超时"),
    ("dio_receiveTimeout", "Network response timeout", "网络响应超时"),
    ("dio_badCertificate", "Certificate is invalid", "证书无效"),
    ("dio_badResponse", "Network request failed", "网络请求失败"),
    ("dio_cancel", "Network request cancelled", "网络请求取消"),
    ("dio_connectionError", "Network request error", "网络请求错误"),
    ("dio_unknown", "Unknown network error", "未知网络错误"),
]
