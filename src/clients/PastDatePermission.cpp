#include "PastDatePermission.h"
