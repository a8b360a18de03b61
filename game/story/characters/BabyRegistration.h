// Registration of the newborn's and the baby's pieces: the birth throw, the slap, the crawl and its
// obstacles, the pacifier, and the two levels built on them (the slap and the crawl to Mom).
#pragma once

/// Registers the component types, the crawl's state behaviour and the slapping hand's clip event, and
/// clears the slap's and the crawl's results before every scene reload.
void RegisterBabyComponents();
