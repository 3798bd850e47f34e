#include "host/host_main.h"

int main(int argc, char** argv) { host::EndProcess(host::RunHost(argc, argv)); }
