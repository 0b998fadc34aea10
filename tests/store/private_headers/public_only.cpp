// What every target may include of the table layer: compiles.
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Session.h"
#include "store/Table.h"

int main()
{
    return 0;
}
