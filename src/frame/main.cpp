#include "frame/app.h"

int main() { return vorrand::RunVorrand(); }
