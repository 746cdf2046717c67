TEXTS = [
    ("desktop_show", "Open", "打开窗口"),
    ("desktop_exit", "Exit", "退出应用"),
    ("desktop_secretsLocked", "Saved passwords and keys stay locked: the desktop keyring did not give their key. They open once it does.", "已保存的密码和密钥仍处于锁定状态：桌面密钥环未提供其密钥，提供后即可打开。"),
    ("desktop_secretsUnlocked", "The desktop keyring gave the key: saved passwords and keys open again", "桌面密钥环已提供密钥，已保存的密码和密钥可再次打开"),
    ("desktop_fileDialog_fileName", "File name", "文件名"),
    ("desktop_fileDialog_filter", "Filter", "文件类型"),
]
