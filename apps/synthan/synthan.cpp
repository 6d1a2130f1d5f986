// libSynthan.so entry points. The generator class and its C functions are
// added here as the generator library lands.
extern "C" const char* Synthan_Version() { return "0.1"; }
