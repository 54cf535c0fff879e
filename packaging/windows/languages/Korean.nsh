; Korean: the installer's own texts (NSIS brings its pages' texts).
LangString ORB_RUNNING ${LANG_KOREAN} "Orbiton®Network Downloader가 실행 중입니다.$\r$\n$\r$\n프로그램을 닫은 다음 [다시 시도]를 클릭하십시오."
LangString ORB_NEEDS_ADMIN ${LANG_KOREAN} "Orbiton®Network Downloader를 설치하거나 제거하려면 관리자 권한이 필요합니다."
