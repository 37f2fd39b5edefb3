#pragma once
// The 16 x 16 pictures of the workspace tree, in the order of TreeImage.

class wxImageList;

namespace quire::projects::ui {

/// A new image list: project, group folder, TeX document, DVI document, other file.
wxImageList* MakeTreeImages();

}  // namespace quire::projects::ui
