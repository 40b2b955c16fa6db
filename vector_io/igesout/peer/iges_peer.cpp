// iges_peer: reads an IGES file with Open CASCADE's IGES reader, an independent implementation
// of the format, and reports what it made of it; optionally draws the curves it transferred
// (discretised by the library) into a PNG.
//
//   iges_peer FILE.igs [OUT.png]
//
// Prints, one item a line: "entities N" (entities in the file's directory), "fails N" (fail
// messages of the load and the transfer), "load fails N" (those of the load alone: a note, which
// the library reads but does not transfer to a shape, fails only the transfer), "transferred N" (shapes), "edges N", "box XMIN YMIN
// XMAX YMAX" (the transferred curves' bounds, inches), and one "ellipse CX CY MAJOR MINOR" or
// "circle CX CY R" line per conic edge. Exit status 0 when the file was read, 1 otherwise.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_Static.hxx>
#include <iostream>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_WorkSession.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <cairo.h>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <cstdio>
#include <vector>

namespace {

int Fails(const Interface_CheckIterator& checks) {
  int n = 0;
  Interface_CheckIterator it = checks;
  for (it.Start(); it.More(); it.Next()) n += it.Value()->NbFails();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: iges_peer FILE.igs [OUT.png]\n");
    return 2;
  }
  IGESControl_Reader reader;
  // Inches in, inches out: the shapes keep the file's unit.
  Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) {
    std::printf("unreadable\n");
    return 1;
  }
  std::printf("entities %d\n", reader.Model()->NbEntities());
  int fails = Fails(reader.WS()->ModelCheckList());
  std::printf("load fails %d\n", fails);
  reader.TransferRoots();
  fails += Fails(reader.WS()->MapReader()->CheckList(false));
  std::printf("fails %d\n", fails);
  if (fails) {
    // What failed, on the error stream for whoever reads the test's log.
    reader.PrintCheckLoad(std::cerr, true, IFSelect_ItemsByEntity);
    reader.PrintCheckTransfer(std::cerr, true, IFSelect_ItemsByEntity);
  }
  std::printf("transferred %d\n", reader.NbShapes());

  Bnd_Box box;
  int edges = 0;
  std::vector<std::vector<gp_Pnt>> polylines;
  for (int i = 1; i <= reader.NbShapes(); ++i) {
    TopoDS_Shape shape = reader.Shape(i);
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
      ++edges;
      BRepAdaptor_Curve curve(edge);
      // The bounds of the curve's points, not of its control polygon: a spline's box is that of
      // the points the drawing passes through.
      GCPnts_QuasiUniformDeflection points(curve, 1e-5);
      std::vector<gp_Pnt> line;
      for (int k = 1; points.IsDone() && k <= points.NbPoints(); ++k) {
        box.Add(points.Value(k));
        line.push_back(points.Value(k));
      }
      polylines.push_back(line);
      if (curve.GetType() == GeomAbs_Ellipse) {
        gp_Elips e = curve.Ellipse();
        std::printf("ellipse %.6f %.6f %.6f %.6f\n", e.Location().X(), e.Location().Y(), e.MajorRadius(),
                    e.MinorRadius());
      } else if (curve.GetType() == GeomAbs_Circle) {
        gp_Circ c = curve.Circle();
        std::printf("circle %.6f %.6f %.6f\n", c.Location().X(), c.Location().Y(), c.Radius());
      }
    }
  }
  std::printf("edges %d\n", edges);
  if (!box.IsVoid()) {
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    std::printf("box %.6f %.6f %.6f %.6f\n", x0, y0, x1, y1);
    if (argc > 2) {
      // The drawing at 72 pixels an inch with a margin, y up as in the file.
      const double margin = 0.25, scale = 72;
      const int w = static_cast<int>((x1 - x0 + 2 * margin) * scale) + 1;
      const int h = static_cast<int>((y1 - y0 + 2 * margin) * scale) + 1;
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      cairo_t* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 1);
      for (const auto& line : polylines) {
        for (size_t k = 0; k < line.size(); ++k) {
          double px = (line[k].X() - x0 + margin) * scale, py = h - (line[k].Y() - y0 + margin) * scale;
          if (k == 0) cairo_move_to(cr, px, py);
          else cairo_line_to(cr, px, py);
        }
        cairo_stroke(cr);
      }
      cairo_surface_write_to_png(surface, argv[2]);
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  }
  return 0;
}
