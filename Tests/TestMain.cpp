/*
 * Builds doctest's implementation here and runs the registered tests, returning their result as
 * the exit code.
 */
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

int main(int argc, char** argv) {
  doctest::Context context(argc, argv);
  return context.run();
}
