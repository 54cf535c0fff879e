; German: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_GERMAN} "Orbiton®Network Downloader wird gerade ausgeführt.$\r$\n$\r$\nBeenden Sie das Programm und klicken Sie dann auf „Wiederholen“."
LangString ORB_NEEDS_ADMIN ${LANG_GERMAN} "Zum Installieren oder Entfernen von Orbiton®Network Downloader sind Administratorrechte erforderlich."
