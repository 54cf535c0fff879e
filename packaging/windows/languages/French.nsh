; French: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_FRENCH} "Orbiton®Network Downloader est en cours d'exécution.$\r$\n$\r$\nFermez-le, puis cliquez sur Réessayer."
LangString ORB_NEEDS_ADMIN ${LANG_FRENCH} "Des droits d'administrateur sont nécessaires pour installer ou supprimer Orbiton®Network Downloader."
