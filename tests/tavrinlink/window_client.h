#ifndef KX_TESTS_WINDOW_CLIENT_H
#define KX_TESTS_WINDOW_CLIENT_H
/* Runs one scenario of the window client; 0 when it passed. */
#ifdef __cplusplus
extern "C" {
#endif
int RunWindowScenario(const char* scenario);
#ifdef __cplusplus
}
#endif
#endif
