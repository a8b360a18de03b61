// Registration of the story levels' scripts and props (pregnancy test, gel and painting, confetti).
#pragma once

/// Registers the component types and their callable operations, and clears their single instances
/// before every scene reload.
void RegisterStoryComponents();
