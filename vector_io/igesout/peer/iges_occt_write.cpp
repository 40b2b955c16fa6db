// A small program on Open CASCADE's IGES writer (Debian's libocct-data-exchange-dev) that
// writes the files the import tests read as "files nobody here wrote": a line, a circle, an
// ellipse, a B-spline through five points and a closed wire of three lines, in the unit named
// ("IN" or "MM"), each size given in that unit. No part of the tool: the tests run it.
//   iges_occt_write UNIT OUT.igs
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRep_Builder.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iges_occt_write IN|MM OUT.igs\n");
    return 2;
  }
  IGESControl_Controller::Init();
  Interface_Static::SetCVal("write.iges.unit", argv[1]);
  BRep_Builder builder;
  TopoDS_Compound shapes;
  builder.MakeCompound(shapes);
  // Sizes in the file's unit: the line 10 long, the circle of radius 2 at (3, 3), the ellipse
  // 4 by 1 (half-axes) at (10, 5), the spline from (0, 8) to (8, 8), the triangle 2 high.
  builder.Add(shapes, BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
  builder.Add(shapes, BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(3, 3, 0), gp_Dir(0, 0, 1)), 2)).Edge());
  builder.Add(shapes, BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(gp_Pnt(10, 5, 0), gp_Dir(0, 0, 1)), 4, 1)).Edge());
  TColgp_Array1OfPnt points(1, 5);
  for (int i = 1; i <= 5; ++i) points.SetValue(i, gp_Pnt(2.0 * (i - 1), 8 + (i % 2), 0));
  Handle(Geom_BSplineCurve) spline = GeomAPI_PointsToBSpline(points).Curve();
  builder.Add(shapes, BRepBuilderAPI_MakeEdge(spline).Edge());
  BRepBuilderAPI_MakePolygon triangle(gp_Pnt(12, 0, 0), gp_Pnt(14, 0, 0), gp_Pnt(13, 2, 0), Standard_True);
  builder.Add(shapes, triangle.Wire());
  IGESControl_Writer writer(argv[1], 0);
  writer.AddShape(shapes);
  writer.ComputeModel();
  return writer.Write(argv[2]) ? 0 : 1;
}
