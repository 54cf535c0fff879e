; Italian: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_ITALIAN} "Orbiton®Network Downloader è in esecuzione.$\r$\n$\r$\nChiudere il programma, quindi fare clic su Riprova."
LangString ORB_NEEDS_ADMIN ${LANG_ITALIAN} "Per installare o rimuovere Orbiton®Network Downloader sono necessari i diritti di amministratore."
