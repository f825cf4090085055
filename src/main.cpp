#include "platform/endings.h"
#include "startup/program.h"

int main(int argc, char** argv) {
    platform::OpenStandardDescriptors();
    return RunDemo(argc, argv);
}
