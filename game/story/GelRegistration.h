// Registers the gel levels, the belly gel layer and the ultrasound picture with the content loader.
#pragma once

void RegisterGelComponents();
