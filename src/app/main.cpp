// postvault: the desktop program.
#include "app/AppStart.h"

int main(int argc, char** argv) {
    return pv::app::runApplication(argc, argv);
}
