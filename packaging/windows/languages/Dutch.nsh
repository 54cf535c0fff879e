; Dutch: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_DUTCH} "Orbiton®Network Downloader is actief.$\r$\n$\r$\nSluit het programma en klik daarna op Opnieuw."
LangString ORB_NEEDS_ADMIN ${LANG_DUTCH} "Voor het installeren of verwijderen van Orbiton®Network Downloader zijn beheerdersrechten nodig."
