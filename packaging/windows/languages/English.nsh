; English: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_ENGLISH} "Orbiton®Network Downloader is running.$\r$\n$\r$\nClose it, then click Retry."
LangString ORB_NEEDS_ADMIN ${LANG_ENGLISH} "Administrator rights are needed to install or remove Orbiton®Network Downloader."
