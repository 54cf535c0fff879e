; Chinese (simplified): the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_SIMPCHINESE} "Orbiton®Network Downloader 正在运行。$\r$\n$\r$\n请将其关闭，然后单击“重试”。"
LangString ORB_NEEDS_ADMIN ${LANG_SIMPCHINESE} "安装或删除 Orbiton®Network Downloader 需要管理员权限。"
