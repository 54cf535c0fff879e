; Russian: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_RUSSIAN} "Orbiton®Network Downloader запущен.$\r$\n$\r$\nЗакройте программу и нажмите «Повторить»."
LangString ORB_NEEDS_ADMIN ${LANG_RUSSIAN} "Для установки или удаления Orbiton®Network Downloader требуются права администратора."
