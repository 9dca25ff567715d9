// Program entry of prelvik.
#include "run/run_driver.h"

int main(int argc, char** argv)
{
    return static_cast<int>(run_program(argc, argv));
}
