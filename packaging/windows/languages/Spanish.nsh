; Spanish: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_SPANISH} "Orbiton®Network Downloader se está ejecutando.$\r$\n$\r$\nCiérrelo y haga clic en Reintentar."
LangString ORB_NEEDS_ADMIN ${LANG_SPANISH} "Se necesitan derechos de administrador para instalar o quitar Orbiton®Network Downloader."
