; Japanese: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_JAPANESE} "Orbiton®Network Downloader が実行中です。$\r$\n$\r$\n終了してから [再試行] をクリックしてください。"
LangString ORB_NEEDS_ADMIN ${LANG_JAPANESE} "Orbiton®Network Downloader のインストールまたは削除には管理者権限が必要です。"
