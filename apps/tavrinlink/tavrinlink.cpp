// libTavrinLink.so entry points. The automation class and its C functions
// are added here as the remote engine lands.
extern "C" const char* TavrinLink_Version() { return "0.1"; }
