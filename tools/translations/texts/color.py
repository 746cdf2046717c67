TEXTS = [
    ("color_preset", "Preset", "预设"),
    ("color_system", "Palette", "色板"),
    ("color_custom", "Custom", "自定义"),
]
