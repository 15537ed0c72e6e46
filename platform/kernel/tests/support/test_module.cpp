// A tiny shared object that the module tests load by absolute path.
extern "C" int qv_test_module_answer() { return 42; }
