// A loadable module that lacks the app's entry function.
extern "C" __attribute__((visibility("default"))) int corvalin_something_else() {
    return 1;
}
