; Chinese (traditional): the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_TRADCHINESE} "Orbiton®Network Downloader 正在執行。$\r$\n$\r$\n請將其關閉，然後按一下 [重試]。"
LangString ORB_NEEDS_ADMIN ${LANG_TRADCHINESE} "安裝或移除 Orbiton®Network Downloader 需要系統管理員權限。"
