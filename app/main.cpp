// The simulator: runs the game in a desktop window.
#include <cstdio>

int main(int argc, char** argv) {
  std::puts("vantor simulator: no scenes yet");
  return 0;
}
