; Portuguese (Portugal): the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_PORTUGUESE} "O Orbiton®Network Downloader está em execução.$\r$\n$\r$\nFeche-o e clique em Repetir."
LangString ORB_NEEDS_ADMIN ${LANG_PORTUGUESE} "São necessários direitos de administrador para instalar ou remover o Orbiton®Network Downloader."
